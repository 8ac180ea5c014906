# The commands: `make demo` (install, build, run the show), `make test`, and
# `make video` (the whole show to zandrik.mp4).
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local

PORT ?= 8000

.PHONY: demo test video bench avcheck golden web serve windows build deps configure sanitize-test clang-test fuzz install deb clean

demo: build
	$(BUILD)/bin/zandrik

# The tests include the web build's (its show in node and the page in headless
# Chromium) and the Windows build's under Wine.
test: build web windows
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole show to zandrik.mp4 (1600x1200, 60 frames per second, H.264 and
# AAC) on the offline clock: no display or sound device needed. VIDEO_ARGS
# passes options, e.g. VIDEO_ARGS="--encoders 1" for a single encoder.
video: build
	$(BUILD)/bin/zandrik-capture --fps 60 -o zandrik.mp4 $(VIDEO_ARGS)

# Every benchmark, then the short table of their figures.
bench: build
	$(BUILD)/bin/zandrik-bench --benchmark_out=$(BUILD)/bench.json --benchmark_out_format=json
	@scripts/bench-table $(BUILD)/bench.json

# The live show measured as a viewer meets it (picture against sound, cue
# reactions, dropouts, frame pacing, CPU) under its own Xvfb and sound server.
# AVCHECK_ARGS passes options, e.g. AVCHECK_ARGS="--load 15", "--present 70"
# or "--server pipewire".
avcheck: build
	$(BUILD)/bin/zandrik-avcheck $(AVCHECK_ARGS)

# Rewrites the golden frame hashes (tests/golden/show_frames.txt) after a
# change to what the show draws; review the diff before committing it.
golden: build
	scripts/update-golden $(BUILD)

# The programs, data, man pages, .desktop file and icon under PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, build/zandrik_<version>_<arch>.deb.
deb: build
	cd $(BUILD) && cpack -G DEB

# The show for a web browser in build/web/, its files named by the build's
# hash with .br and .gz beside them (any static server will do:
# `python3 -m http.server -d build/web`); libopenmpt for emscripten is built
# once into build/web-deps; the native build draws the icon and the picture a
# shared link shows.
web: deps configure
	BUILD=$(BUILD) JOBS=$(JOBS) scripts/build-web

# The web build on http://127.0.0.1:$(PORT)/, compressed, with its caching
# headers and Content-Security-Policy.
serve: web
	scripts/serve --port $(PORT) build/web

# The show for Windows: build/windows/zandrik-<version>-windows-x64.zip, cross-
# built with mingw-w64; SDL2, libopenmpt, libpng and zlib are built once into
# build/windows-deps. The tests under Wine run in `make test`.
windows: deps
	JOBS=$(JOBS) BUILD=$(BUILD) scripts/build-windows

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps

configure:
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-test: deps
	@test -f $(SANITIZE_BUILD)/build.ninja || cmake -S . -B $(SANITIZE_BUILD) -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDRIK_SANITIZE=ON -DZANDRIK_BENCHMARKS=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

# Everything built once more with clang 14 (warnings are errors there too)
# and every test run there but the web build's two, which `make test` runs:
# the show's frames, the golden hashes among them, must be the gcc build's.
CLANG_SKIP = ^web\.
clang-test: deps
	@test -f $(CLANG_BUILD)/build.ninja || CC=clang-14 CXX=clang++-14 cmake -S . -B $(CLANG_BUILD) -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -E '$(CLANG_SKIP)'

# The data-file readers under libFuzzer (clang), FUZZ_SECONDS per target;
# not part of `make test`.
fuzz: deps
	@command -v clang++-14 >/dev/null || { echo "make fuzz: needs clang-14 and libclang-rt-14-dev"; exit 1; }
	@test -f $(FUZZ_BUILD)/build.ninja || CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDRIK_FUZZ=ON -DZANDRIK_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target zandrik_fuzz
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)
