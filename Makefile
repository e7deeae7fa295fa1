# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
DEMO_SOURCE ?= /usr/share/doc/debian-handbook/html/ru-RU
DEMO       ?= $(BUILD)/demo-library
LIBRARY    ?= $(DEMO)
JOBS       ?= $(shell nproc)

.PHONY: all deps build demo run test test-asan bench screenshot clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The demo library: the Russian Debian Administrator's Handbook, built once.
demo: build
	@[ -f $(DEMO)/index/Dict.txt ] || $(BUILD)/bin/lexarium-cli build $(DEMO_SOURCE) $(DEMO) --force \
	  --title "Настольная книга администратора Debian"

run: demo
	scripts/run-desktop $(BUILD)/bin/lexarium $(LIBRARY)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan

# The core and the command line once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLEXARIUM_SANITIZE=ON -DLEXARIUM_BUILD_GUI=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: build
	bench/run

screenshot: demo
	scripts/screenshot $(LIBRARY) $(BUILD)/screenshot.png

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
