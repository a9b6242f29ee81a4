MAKEFLAGS += --no-print-directory
# make run   - install what is missing, build, start ZentavoGen from the output folder
# make test  - install what is missing, build, run every test
# make bench - build and run the benchmarks
# make install - build and install into ~/.local (or PREFIX=...)
# make package - build the Debian package build/zentavo_<version>_amd64.deb
BUILD ?= build
WERROR ?= OFF
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local

.PHONY: deps configure build run test bench install package clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DZENTAVO_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# Only the programs and their files: the tests are built by `make test`.
run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target programs
	cd $(BUILD)/out && ./ZentavoGen

# The real-audio tests run alone after the others, on each private sound server.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -LE audio
	ctest --test-dir $(BUILD) --output-on-failure -L audio

bench: build
	@cmake --build $(BUILD) -j$(JOBS) --target benchmarks
	bench/run-all $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
