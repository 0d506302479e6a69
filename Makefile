# Quick start: `make demo` runs vesk against the local service; `make test` runs every test.
.PHONY: deps release dev dist test-dist demo demo-update test bench bench-windows fuzz format clean windows test-windows

deps:
	@scripts/install-deps

release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release

dev: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

# The release files: dist/vesk-linux-amd64 and dist/vesk-linux-arm64 (static), the package
# dist/vesk_<version>_amd64.deb, dist/vesk-windows-amd64.exe, install.sh, SHA256SUMS.
dist: deps
	@scripts/dist

# Runs the release binary in a bare root and in Debian 11 and 13 under other systems' name services,
# updates an older build to it, and installs it in both Debians with dist/install.sh; the arm64
# release under qemu.
test-dist: dist
	@scripts/test-dist

demo: release
	@scripts/demo

# An older build updates itself to the release in dist/, served by the local service.
demo-update: dist release
	@scripts/demo-update

test: dev
	@ctest --preset dev

# The Windows x86-64 program, cross-built with MinGW-w64: build/windows/vesk.exe.
windows: deps
	@cmake --preset windows -DVESK_WINDOWS_DEPS="$$(scripts/deps-windows)" >/dev/null
	@cmake --build --preset windows

# Its unit tests and the program itself under wine.
test-windows: deps
	@scripts/test-windows

bench: release
	@scripts/bench

# vesk.exe under wine: its size, its start-up next to a hello-world exe, a deploy next to Linux's.
bench-windows: release windows
	@scripts/bench-windows

# Fuzz targets for the parsers of outside input; FUZZ_RUNS executions each (see scripts/fuzz).
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@scripts/fuzz

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	@rm -rf build dist
