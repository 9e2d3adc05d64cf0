# Front door: every target first installs what a fresh Debian machine lacks.
.PHONY: all dist deps prefix test demo bench stress clean build-x86 build-x64 build-native package fuzz

all: dist

# Compiler jobs: one per processor, unless given (make JOBS=4).
JOBS ?= $(shell nproc)

deps:
	@scripts/install-deps.sh
	@scripts/install-panel-deps.sh
	@scripts/install-native-deps.sh

# Each tree is configured and built through its preset (CMakePresets.json
# names the folders); configuring again is cheap and picks up new files.
build-x86 build-x64: build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

# The native clang tree: the pure readers, their unit tests and fuzz targets.
build-native: deps
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

# dist/ as the install rules lay it out (cmake/shipping.cmake): deckgate.dll
# (x86) and cardgate.dll (x64) at the top, the other builds in x86/ and x64/,
# the tools in tools/.
dist: build-x86 build-x64
	@cmake --build --preset x86 --target install -j $(JOBS) >/dev/null
	@cmake --build --preset x64 --target install -j $(JOBS) >/dev/null
	@echo "dist/: deckgate.dll (x86), cardgate.dll (x64); other builds in dist/x86/ and dist/x64/; tools in dist/tools/"

# The release zip, dist/kestrova-VERSION.zip, the same bytes on every build of
# a commit, packed from the same install rules.
package: build-x86 build-x64
	@cmake --build --preset x64 --target release_zip

prefix: deps
	@scripts/wine-prefix.sh

# make test T=REGEX runs only the CTest tests whose names match REGEX.
test: dist package prefix build-native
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
	@cmake --build --preset x64 --target bench_table

# The robustness campaigns at length: each plays for STRESS_SECONDS in both
# architectures' trees and then stops by itself; their summaries follow.
STRESS_SECONDS ?= 20
stress: dist prefix
	@STRESS_SECONDS=$(STRESS_SECONDS) scripts/stress.sh

clean:
	rm -rf build dist
