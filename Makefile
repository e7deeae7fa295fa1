# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
FUZZ_TARGETS ?= catalog word_index prefix logical html css path source_tree frequencies positions index_cache books request
DEMO_SOURCE ?= /usr/share/doc/debian-handbook/html/ru-RU
DEMO       ?= $(BUILD)/demo-library
LIBRARY    ?= $(DEMO)
JOBS       ?= $(shell nproc)

PREFIX     ?= /usr/local

.PHONY: all deps build demo run test test-asan test-tsan format format-check fuzz bench screenshot install package clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXARIUM_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

# The demo library: the Russian Debian Administrator's Handbook, built again when the
# builder has changed (a fifth of a second).
demo: build
	@[ $(DEMO)/index/Rub.order -nt $(BUILD)/lib/x86_64-linux-gnu/lexarium/lexarium-publish.so ] || \
	  $(BUILD)/bin/lexarium-cli build $(DEMO_SOURCE) $(DEMO) --force \
	  --title "Настольная книга администратора Debian"

run: demo
	scripts/run-desktop $(BUILD)/bin/lexarium $(LIBRARY)

test: build format-check
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan
	$(MAKE) test-tsan

# The core and the command line once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLEXARIUM_WERROR=ON -DLEXARIUM_SANITIZE=ON -DLEXARIUM_BUILD_GUI=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Every C++ source as .clang-format has it (Debian's clang-format 14).
FORMATTED = $(shell git ls-files '*.cpp' '*.h' ':!tests/fixtures')
format: deps
	clang-format-14 -i $(FORMATTED)

format-check: deps
	@clang-format-14 --dry-run --Werror $(FORMATTED) || { echo "run make format"; exit 1; }

# The core's tests once more under ThreadSanitizer: tables that threads read at once (with a
# cache of their own, never the user's).
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLEXARIUM_WERROR=ON -DLEXARIUM_TSAN=ON -DLEXARIUM_BUILD_GUI=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target core_tests lexarium_module_collation lexarium_module_stemmer
	XDG_CACHE_HOME=$(abspath $(TSAN_BUILD))/test-cache TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/core_tests

# Each fuzz target for FUZZ_TIME seconds (clang's libFuzzer with ASan/UBSan), starting from the
# saved inputs; what it finds is written to $(FUZZ_BUILD)/findings/ and belongs in fuzz/corpus/.
fuzz:
	@scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLEXARIUM_FUZZ=ON \
	  -DLEXARIUM_SANITIZE=ON -DLEXARIUM_BUILD_GUI=OFF -DLEXARIUM_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/work/$$t $(FUZZ_BUILD)/findings/$$t; \
	  echo "fuzz: $$t for $(FUZZ_TIME) s"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_TIME) -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ $(FUZZ_BUILD)/work/$$t fuzz/corpus/$$t || exit 1; \
	done

# Both programs, the menu entry, the icon, the manual pages and the rest under PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package: build/lexarium_VERSION_ARCH.deb, for apt install ./lexarium_*.deb
package: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/lexarium_*.deb

bench: build
	bench/run

screenshot: demo
	scripts/screenshot $(LIBRARY) $(BUILD)/screenshot.png

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
