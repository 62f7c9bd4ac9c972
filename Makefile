# User-facing targets: `make run` starts the program, `make test` runs the whole suite.
# Both install what they need (scripts/setup) and build into build/.

BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test test-tsan build setup configure clean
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

# The threaded suites (log, cloudlog, broker, rtl) under ThreadSanitizer, built
# with clang in their own folder; libzmq's internals are the only suppression.
TSAN_BUILD ?= build-tsan
test-tsan: setup
	@if [ ! -f $(TSAN_BUILD)/build.ninja ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -G Ninja -DQUILLON_TSAN=ON \
	    -DQUILLON_BENCH=OFF $(CMAKE_FLAGS); fi
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target log_tests log_alloc_tests cloudlog_tests broker_tests rtl_tests ktool send_bomb
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp halt_on_error=1" \
	  ctest --output-on-failure -j $(JOBS) --timeout 300 -L '^(log|cloudlog|broker|rtl)$$'

# Builds only the program it starts.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillon
	@./scripts/run $(BUILD)

clean:
	rm -rf $(BUILD)
