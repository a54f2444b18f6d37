# `make run`: check the display, install what is missing, build the program, start it.
# `make test`: the same set-up, then every test (set-up scripts, C++ unit, web unit, end-to-end
# under a virtual display). `make bench`: every benchmark, each in the environment it needs.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup web configure build app run test unit-test web-test server-test e2e-test script-test bench clean dev

setup:
	./scripts/setup.sh

web: setup
	cd web && npm run build

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# Everything: the program, tests and benchmarks.
build: web configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program and what it is made of.
app: web configure
	cmake --build $(BUILD) -j $(JOBS) --target tavelin

# The display is checked first, so a session without one fails at once, not after the build.
run:
	./scripts/check-display.sh
	$(MAKE) --no-print-directory app
	./scripts/run.sh $(BUILD)

script-test:
	./tests/scripts/run.sh

# The interface from Vite with hot reload, inside a development build of the program.
dev: setup
	./web/dev.sh

unit-test: build
	ctest --test-dir $(BUILD) -L unit --output-on-failure --timeout 120 -j $(JOBS)

web-test: setup
	cd web && npm test

server-test: setup
	cd server && npm test

e2e-test: build
	./tests/e2e/run.sh $(BUILD)

test: build
	./tests/scripts/run.sh
	ctest --test-dir $(BUILD) -L unit --output-on-failure --timeout 120 -j $(JOBS)
	cd web && npm test
	cd server && npm test
	./tests/e2e/run.sh $(BUILD)

bench: build
	./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
