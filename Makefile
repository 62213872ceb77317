# The README's commands. Each installs what is missing first.
BUILD_RELEASE ?= build/release
BUILD_TEST ?= build/test
GENERATOR := -G Ninja
JOBS ?= $(shell nproc)
WERROR ?= OFF

.PHONY: deps release run test bench clean

deps:
	@bash scripts/install-deps.sh

release: deps
	cmake -S . -B $(BUILD_RELEASE) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKAVELIN_TESTS=OFF -DKAVELIN_WERROR=$(WERROR)
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

run: release
	@bash scripts/run-demo.sh $(BUILD_RELEASE)/bin/kavelin games/demo

test: deps
	cmake -S . -B $(BUILD_TEST) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKAVELIN_SANITIZE=ON -DKAVELIN_WERROR=$(WERROR)
	cmake --build $(BUILD_TEST) -j $(JOBS)
	ctest --test-dir $(BUILD_TEST) --output-on-failure -j $(JOBS) --label-exclude tsan

bench: deps
	cmake -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKAVELIN_TESTS=OFF -DKAVELIN_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@bash scripts/run-benchmarks.sh build/bench/bench

clean:
	rm -rf build
