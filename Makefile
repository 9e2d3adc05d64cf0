# Front door: every target first installs what a fresh Debian machine lacks.
.PHONY: all dist deps prefix test demo bench stress clean distclean build-x86 build-x64 build-native \
	build-tests package fuzz

all: dist

# Compiler jobs: one per processor, as far as the free memory holds them
# (scripts/build-jobs.sh), unless given (make JOBS=4). The steps run one after
# the other, make -jN or not: each tree's Ninja fills the processors by itself,
# two trees at once would only double the memory taken, and two steps in one
# tree at once would share its files.
.NOTPARALLEL:
JOBS ?=
export JOBS
BUILD_TREE = scripts/build-tree.sh

deps:
	@scripts/install-deps.sh
	@scripts/install-panel-deps.sh
	@scripts/install-native-deps.sh

# What ships, in each tree. The 64-bit tree comes after the 32-bit one, whose
# programs its zip, its benchmark table and its tests take.
build-x86: deps
	@$(BUILD_TREE) x86
build-x64: deps build-x86
	@$(BUILD_TREE) x64

# The native clang tree: the pure readers, their unit tests and fuzz targets.
build-native: deps
	@$(BUILD_TREE) native

# The test programs of both Windows trees, beside what ships.
build-tests: build-x64
	@$(BUILD_TREE) x86 test_programs
	@$(BUILD_TREE) x64 test_programs

# dist/ as the install rules lay it out (cmake/shipping.cmake): deckgate.dll
# (x86) and cardgate.dll (x64) at the top, the other builds in x86/ and x64/,
# the tools in tools/.
dist: build-x86 build-x64
	@cmake --install build/x86 >/dev/null
	@cmake --install build/x64 >/dev/null
	@echo "dist/: deckgate.dll (x86), cardgate.dll (x64); other builds in dist/x86/ and dist/x64/; tools in dist/tools/"

# The release zip, dist/kestrova-VERSION.zip, the same bytes on every build of
# a commit, packed from the same install rules.
package: build-x64
	@$(BUILD_TREE) x64 release_zip

prefix: deps
	@scripts/wine-prefix.sh

# make test T=REGEX runs only the CTest tests whose names match REGEX.
test: dist package build-tests build-native prefix
	@scripts/run-tests.sh $(if $(T),-R '$(T)')

# Runs each fuzz target for FUZZ_S seconds (make fuzz FUZZ_T="frame request"
# for some of them); one line per target. Half the processors run targets,
# unless JOBS is given.
FUZZ_S ?= 60
fuzz: deps
	@FUZZ_S=$(FUZZ_S) FUZZ_JOBS=$(if $(filter command line environment,$(origin JOBS)),$(JOBS)) scripts/fuzz.sh $(FUZZ_T)

demo: dist prefix
	@scripts/demo.sh

# Prints the benchmark table and writes it to build/bench/results.csv.
bench: dist
	@$(BUILD_TREE) x64 bench_table

# The robustness campaigns at length: each plays for STRESS_SECONDS in both
# architectures' trees and then stops by itself; their summaries follow.
STRESS_SECONDS ?= 20
stress: dist build-tests prefix
	@STRESS_SECONDS=$(STRESS_SECONDS) scripts/stress.sh

# Removes what the builds made; the Wine prefixes under build/ stay, since
# making one again takes a while. distclean removes them too.
clean:
	@if [ -d build ]; then find build -mindepth 1 -maxdepth 1 ! -name 'wineprefix*' -exec rm -rf {} +; fi
	rm -rf dist

distclean:
	rm -rf build dist
