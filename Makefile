# Every target installs what is missing first, so a fresh Debian 12 machine needs only
# `make run` or `make test`.
GENERATOR := -G Ninja
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps build test test-fast programs asan tsan fuzz fuzz-keep bench run screenshots clean

all: build

deps:
	@bash scripts/deps.sh

build/build.ninja: | deps
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

# What CI runs. The plain build makes what ships: the programs, with the tests of the
# installed tree run against them, and the package (check-package, below). Every test
# program runs under ASan+UBSan, the threaded layers' under TSan as well, then a short
# fixed run of every fuzz harness. The same tests in the plain build, without the
# sanitizers, are `make test-fast`.
PROGRAMS := corvane corvane-cli corvane-service corvane-cli-docs corvane-icons
test: programs asan tsan fuzz

programs: deps build/build.ninja
	cmake --build build -j $(JOBS) --target $(PROGRAMS)
	ctest --test-dir build --output-on-failure -L install -j $(JOBS)

test-fast: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The sanitizer builds compile each program and library as one unit (a unity build):
# the templates every source instantiates (GoogleTest's, the JSON library's, the test
# fixtures') are then generated once per target instead of once per source, and in these
# unoptimised, instrumented builds that generation is most of the cost (test_cli: 74 s of
# compiler time as eleven units, 18 s as one). The plain build stays one unit per
# source, so that editing one file recompiles that file alone.
UNITY := -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0
build-asan/build.ninja: | deps
	cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=address \
	  $(UNITY) $(CMAKE_FLAGS)

asan: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

build-tsan/build.ninja: | deps
	cmake -S . -B build-tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=thread \
	  -DCORVANE_WITH_GUI=OFF $(UNITY) $(CMAKE_FLAGS)

tsan: deps build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

# libFuzzer harnesses (clang, ASan+UBSan; the libraries are coverage-instrumented too),
# each run for FUZZ_SECONDS, JOBS at a time: short in CI, which starts from the corpus
# kept in tests/fuzz/corpus (seeds plus what longer runs found); longer with e.g.
# `make fuzz FUZZ_SECONDS=600`, after which `make fuzz-keep` adds what that run found to
# the kept corpus. See scripts/run-fuzz.sh.
FUZZ_SECONDS ?= 10
build-fuzz/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCORVANE_SANITIZE=address -DCORVANE_WITH_FUZZ=ON -DCORVANE_WITH_TESTS=OFF \
	  -DCORVANE_WITH_GUI=OFF $(CMAKE_FLAGS)

fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	bash scripts/run-fuzz.sh $(FUZZ_SECONDS) $(JOBS)

fuzz-keep: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	bash scripts/run-fuzz.sh --keep

# Benchmarks, with their figures on standard output.
build-bench/build.ninja: | deps
	cmake -S . -B build-bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DCORVANE_WITH_BENCH=ON \
	  $(CMAKE_FLAGS)

bench: deps build-bench/build.ninja
	cmake --build build-bench -j $(JOBS)
	@set -e; for b in build-bench/bench/*_bench; do [ -x "$$b" ] && QT_QPA_PLATFORM=offscreen "$$b"; done

# The desktop client in demo mode: the local service runs inside it (log in as demo /
# demo). Builds the client alone, not the tests. Without a display (no DISPLAY, no
# WAYLAND_DISPLAY) nothing could be seen, so it says how to see the window instead.
.PHONY: run run-vnc package check-package install
run: deps build/build.ninja
	cmake --build build -j $(JOBS) --target corvane
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "run: there is no display here (DISPLAY and WAYLAND_DISPLAY are unset), so the window"; \
	  echo "run: could not be seen. The client is built: ./build/ui/corvane --demo. To see it:"; \
	  echo "run:   - log in with X forwarding (ssh -X HOST) and run make run again;"; \
	  echo "run:   - or make run-vnc, then a VNC viewer on localhost:5900 (from another machine:"; \
	  echo "run:     ssh -L 5900:localhost:5900 HOST first);"; \
	  echo "run:   - or make screenshots, for pictures of every window in docs/screenshots/."; \
	  exit 1; \
	fi
	./build/ui/corvane --demo

# The client on a virtual screen (Xvfb) that a VNC viewer shows: x11vnc listens on
# localhost:VNC_PORT only, without a password; stop with Ctrl-C or by closing the window.
VNC_PORT ?= 5900
run-vnc: deps build/build.ninja
	cmake --build build -j $(JOBS) --target corvane
	@command -v x11vnc >/dev/null || bash scripts/deps.sh x11vnc
	bash scripts/run-vnc.sh $(VNC_PORT) ./build/ui/corvane --demo

# A Debian package of the plain build (stripped programs, dependencies from
# dpkg-shlibdeps): build/package/corvane_VERSION-1_ARCH.deb, for
# apt install ./build/package/corvane_*.deb. Builds only what the package holds.
package: deps build/build.ninja
	cmake --build build -j $(JOBS) --target $(PROGRAMS)
	cd build && cpack -G DEB
	@ls -1 build/package/*.deb

# The package's contents, its programs run from an extracted copy, its desktop entry
# and metainfo validated. make test ends with it: on the tree the tests built it takes
# well under a minute (cpack with dpkg-shlibdeps, then the checks).
check-package: package
	bash scripts/check-package.sh build/package/corvane_$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)-1_*.deb
test: check-package

# cmake --install of the plain build; PREFIX=/usr/local by default (DESTDIR works too).
PREFIX ?= /usr/local
install: deps build/build.ninja
	cmake --build build -j $(JOBS) --target $(PROGRAMS)
	cmake --install build --prefix $(PREFIX)

# Pictures of every window, under Xvfb, into docs/screenshots/ (skinned, as the client
# starts) and docs/screenshots/unskinned/ (as it looks without the skin engine).
screenshots: deps build/build.ninja
	cmake --build build -j $(JOBS) --target corvane-screenshots
	xvfb-run -a -s "-screen 0 1024x768x24" ./build/ui/corvane-screenshots docs/screenshots
	xvfb-run -a -s "-screen 0 1024x768x24" ./build/ui/corvane-screenshots --no-skin docs/screenshots/unskinned

clean:
	rm -rf build build-asan build-tsan build-fuzz build-bench

# The 32-bit Windows build (mingw-w64, cmake/mingw-w64-i686.cmake) of the layers that
# have Windows sources, and their test programs under Wine (each with the arguments
# tests/CMakeLists.txt wrote beside it: the cases Wine is known to fail). Not part of
# `make test`: CI runs the short form, `make windows-e2e` (corvane-cli.exe alone, built
# and run end to end), after it (.ci/run).
# Wine keeps its own Windows installation in build-windows/wine (made on first use) and
# runs in a Simplified Chinese locale, whose ANSI code page (936) the client is built for.
WINE_ENV := WINEPREFIX=$(CURDIR)/build-windows/wine WINEDEBUG=-all WINEARCH=win32 \
  WINEDLLOVERRIDES=mscoree,mshtml= LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8

deps-windows:
	@bash scripts/deps-windows.sh

# corvane-cli's header-only libraries (CLI11, nlohmann-json) are not in the cross
# compiler's tree: a folder of links to the build machine's two, and nothing else of its
# /usr/include, whose other headers are not the target's.
build-windows/header-only/CLI build-windows/header-only/nlohmann: | deps-windows
	@mkdir -p build-windows/header-only
	ln -sfn /usr/include/$(notdir $@) $@

build-windows/build.ninja: | deps-windows build-windows/header-only/CLI build-windows/header-only/nlohmann
	cmake -S . -B build-windows $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WITH_GUI=OFF \
	  -DCORVANE_HEADER_ONLY_INCLUDE=$(CURDIR)/build-windows/header-only $(CMAKE_FLAGS)

windows-configured: deps-windows build-windows/build.ninja
	@# A tree configured before the folder existed learns of it here.
	@grep -qx 'CORVANE_HEADER_ONLY_INCLUDE:PATH=$(CURDIR)/build-windows/header-only' \
	  build-windows/CMakeCache.txt || cmake build-windows \
	  -DCORVANE_HEADER_ONLY_INCLUDE=$(CURDIR)/build-windows/header-only

windows: windows-configured
	cmake --build build-windows -j $(JOBS)

# corvane-cli.exe and the libraries it links, without the test programs.
windows-cli: windows-configured
	cmake --build build-windows -j $(JOBS) --target corvane-cli

windows-test: windows build/build.ninja
	@mkdir -p build-windows/wine
	@set -e; for t in test_platform test_text test_app test_service; do \
	  echo "windows-test: $$t.exe under wine"; \
	  $(WINE_ENV) wine build-windows/tests/$$t.exe $$(cat build-windows/tests/$$t.wine-arguments); \
	done
	@# test_http.exe talks to the Linux test peer on 127.0.0.1, whose addresses it finds in
	@# CORVANE_TEST_PEER and CORVANE_TEST_PEER_REFUSED; the peer stops with the recipe.
	cmake --build build -j $(JOBS) --target corvane-test-peer
	@rm -f build-windows/peer.env; \
	build/tests/peer/corvane-test-peer build-windows/peer.env --no-stdin >/dev/null & peer=$$!; \
	trap 'kill $$peer 2>/dev/null || true' EXIT; \
	for i in $$(seq 300); do [ -s build-windows/peer.env ] && break; sleep 0.1; done; \
	echo "windows-test: test_http.exe under wine"; \
	env $$(cat build-windows/peer.env) $(WINE_ENV) wine build-windows/tests/test_http.exe
	$(WINE_ENV) wineserver -k || true
	@$(MAKE) --no-print-directory windows-e2e

# corvane-cli.exe under Wine against the Linux local service on 127.0.0.1: login, dirs,
# ls, put and get of a file with a Chinese name (compared byte for byte), --json ls,
# logout. The script stops the service and the wineserver whatever happens.
windows-e2e: windows-cli build/build.ninja
	cmake --build build -j $(JOBS) --target corvane-service
	@mkdir -p build-windows/wine
	$(WINE_ENV) bash scripts/windows-e2e.sh build-windows/cli/corvane-cli.exe build/localservice/corvane-service

.PHONY: deps-windows windows-configured windows windows-cli windows-test windows-e2e
