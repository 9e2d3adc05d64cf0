# Front door: every target first installs what a fresh Debian machine lacks.
.PHONY: all dist deps prefix test demo bench stress clean build-x86 build-x64 build-native package fuzz

all: dist

# Compiler jobs: one per processor, unless given (make JOBS=4).
JOBS ?= $(shell nproc)

deps:
	@scripts/install-deps.sh
	@scripts/install-panel-deps.sh
	@scripts/install-native-deps.sh

build-x86 build-x64: build-%: deps
	@[ -f build/$*/CMakeCache.txt ] || cmake --preset $* >/dev/null
	@cmake --build build/$* -j $(JOBS)

# The native clang tree: the pure readers, their unit tests and fuzz targets.
build-native: deps
	@[ -f build/native/CMakeCache.txt ] || cmake --preset native >/dev/null
	@cmake --build build/native -j $(JOBS)

dist: build-x86 build-x64
	@mkdir -p dist/x86 dist/x64
	@cp build/x86/bin/deckgate.dll dist/deckgate.dll
	@cp build/x64/bin/deckgate.dll dist/x64/deckgate.dll
	@cp build/x64/bin/cardgate.dll dist/cardgate.dll
	@cp build/x86/bin/cardgate.dll dist/x86/cardgate.dll
	@mkdir -p dist/tools
	@cp build/x64/bin/kestrova-feeder.exe build/x64/bin/kestrova-debugview.exe build/x64/bin/kestrova-host64.exe dist/tools/
	@cp build/x86/bin/kestrova-host32.exe dist/tools/
	@cp build/x64/bin/kestrova-panel.exe dist/tools/
	@echo "dist/: deckgate.dll (x86), cardgate.dll (x64); other builds in dist/x86/ and dist/x64/; tools in dist/tools/"

# The release zip, dist/kestrova-VERSION.zip, the same bytes on every build of a commit.
package: dist
	@scripts/package.sh

prefix: deps
	@scripts/wine-prefix.sh

# make test T=REGEX runs only the CTest tests whose names match REGEX.
test: dist package prefix build-native
	@scripts/run-tests.sh $(if $(T),-R '$(T)')

# Runs each fuzz target for FUZZ_S seconds (make fuzz FUZZ_T="frame request"
# for some of them); one line per target.
FUZZ_S ?= 60
fuzz: deps
	@FUZZ_S=$(FUZZ_S) FUZZ_JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_T)

demo: dist prefix
	@scripts/demo.sh

# Prints the benchmark table and writes it to build/bench/results.csv.
bench: dist
	@scripts/run-bench.sh

# The robustness campaigns at length: each plays for STRESS_SECONDS in both
# architectures' trees and then stops by itself; their summaries follow.
STRESS_SECONDS ?= 20
stress: dist prefix
	@STRESS_SECONDS=$(STRESS_SECONDS) scripts/stress.sh

clean:
	rm -rf build dist
