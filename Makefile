# `make run`: check the display, install what is missing, build the program, start it.
# `make test`: the same set-up, then every test (set-up scripts, C++ unit, the C++ unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, web unit, end-to-end
# under a virtual display). `make bench`: every benchmark, each in the environment it needs.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup web configure build app run test unit-test sanitize-test web-test server-test e2e-test script-test bench clean dev format

setup:
	./scripts/setup.sh

# The interface is built again only when its sources changed (scripts/web-build.sh says what
# counts), so an unchanged tree neither typechecks nor relinks.
web: setup
	./scripts/web-build.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# Everything: the program, tests and benchmarks.
build: web configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program and what it is made of.
app: web configure
	cmake --build $(BUILD) -j $(JOBS) --target tavelin

# The display is checked first, so a session without one fails at once, not after the build;
# so is a program of this checkout that still runs (its file would be rebuilt under it).
run:
	./scripts/check-display.sh
	./scripts/run.sh --check $(BUILD)
	$(MAKE) --no-print-directory app
	./scripts/run.sh $(BUILD)

script-test:
	./tests/scripts/run.sh

# The interface from Vite with hot reload, inside a development build of the program.
dev: setup
	./web/dev.sh

unit-test: build
	ctest --test-dir $(BUILD) -L unit --output-on-failure --timeout 120 -j $(JOBS)

# The C++ unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of their own; any finding fails the test that made it.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp
sanitize-test: web
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELIN_BUILD_BENCH=OFF \
	  "-DTAVELIN_SANITIZE=address;undefined" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_BUILD) -L unit --output-on-failure --timeout 300 -j $(JOBS)

web-test: setup
	cd web && npm test

server-test: setup
	cd server && npm test

e2e-test: build
	./tests/e2e/run.sh $(BUILD)

test: build
	./tests/scripts/run.sh
	ctest --test-dir $(BUILD) -L unit --output-on-failure --timeout 120 -j $(JOBS)
	$(MAKE) --no-print-directory sanitize-test
	cd web && npm test
	cd server && npm test
	./tests/e2e/run.sh $(BUILD)

bench: build
	./bench/run.sh $(BUILD)

# Reformats the C++ sources in the style of .clang-format (the unit tests check it).
format:
	./scripts/format.sh

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
