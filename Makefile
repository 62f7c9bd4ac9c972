# User-facing targets: `make run` starts the program, `make test` runs the whole suite.
# Both install what they need (scripts/setup) and build into build/.

BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build setup configure clean
.DEFAULT_GOAL := build

setup:
	@./scripts/setup

configure: setup
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Builds only the program it starts.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillon
	@./scripts/run $(BUILD)

clean:
	rm -rf $(BUILD)
