# Shared by the benchmark scripts: builds what they run, makes the photo
# corpus, installs missing tools and times commands. Source it after setting
# project, corpus, work (a scratch folder) and rounds.

# build_bench TARGET...: a release build of the targets in build/bench, and
# of measured, which run and measure time every command with; the binaries
# are then under $project/build/bench.
build_bench() {
    cmake -S "$project" -B "$project/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFV_TESTS=OFF \
        -DFV_BENCHMARKS=ON >/dev/null
    cmake --build "$project/build/bench" --target measured "$@" >/dev/null
}
measured() { "$project/build/bench/bench/measured" "$@"; }

# need_corpus: makes the photo corpus at $corpus unless it is there.
need_corpus() {
    [ -d "$corpus" ] || "$project/bench/photo_corpus.sh" "$corpus"
}

# need_tools COMMAND:PACKAGE...: installs the packages whose command is missing.
need_tools() {
    local need=()
    for tool in "$@"; do
        command -v "${tool%%:*}" >/dev/null || [ -x "/usr/bin/${tool%%:*}" ] || need+=("${tool#*:}")
    done
    if ((${#need[@]})); then
        apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
    fi
}

# median VALUE...: the middle of the values (the lower middle of an even count).
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# run NAME COMMAND...: the median seconds, the median processor seconds (user
# + system, children included) and the peak kB over the rounds, into
# seconds[NAME], processor[NAME] and memory[NAME] ("nan" when the command
# fails). The output folders $work/out and $work/in/Neu are emptied before
# every round.
declare -A seconds processor memory
run() {
    local name=$1
    shift
    local times=() cpu=() peak=0 t m u s
    for ((r = 0; r < rounds; r++)); do
        rm -rf "$work/out" "$work/in/Neu" "$work/photos/Neu"
        mkdir -p "$work/out"
        if ! measured "$work/time" "$@" >/dev/null 2>&1; then
            echo "$name failed" >&2
            seconds[$name]=nan
            processor[$name]=nan
            memory[$name]=0
            return
        fi
        read -r t m u s < <(tail -n 1 "$work/time")
        times+=("$t")
        cpu+=("$(awk -v u="$u" -v s="$s" 'BEGIN {printf "%.4f", u + s}')")
        ((m > peak)) && peak=$m
    done
    seconds[$name]=$(median "${times[@]}")
    processor[$name]=$(median "${cpu[@]}")
    memory[$name]=$peak
    printf '%-38s %6.2f s %6.2f s processor %7d kB\n' "$name" "${seconds[$name]}" "${processor[$name]}" "$peak" >&2
}

# ratio A B: A / B with two decimals, "-" where either is missing.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "nan" || b == "nan" || b == 0) print "-"; else printf "%.2f", a / b}'; }

# Interleaved rounds: measure NAME COMMAND... runs the command once and adds
# its seconds, processor seconds and peak kB to NAME's rounds (every Neu
# folder in $work and $work/out are emptied first); summarize NAME
# then puts the medians (and the largest peak) into seconds[NAME],
# processor[NAME] and memory[NAME], as run does. Taking every command once a
# round spreads a busy spell of the machine over all of them.
declare -A round_seconds round_processor round_memory
measure() {
    local name=$1 t m u s
    shift
    rm -rf "$work/out" "$work"/*/Neu
    mkdir -p "$work/out"
    if ! measured "$work/time" "$@" >/dev/null 2>&1; then
        echo "$name failed" >&2
        round_seconds[$name]+="nan "
        return
    fi
    read -r t m u s < <(tail -n 1 "$work/time")
    round_seconds[$name]+="$t "
    round_processor[$name]+="$(awk -v u="$u" -v s="$s" 'BEGIN {printf "%.4f", u + s}') "
    round_memory[$name]+="$m "
}
summarize() {
    local name=$1
    # shellcheck disable=SC2086
    if [[ " ${round_seconds[$name]:-nan} " == *" nan "* ]]; then
        seconds[$name]=nan
        processor[$name]=nan
        memory[$name]=0
    else
        seconds[$name]=$(median ${round_seconds[$name]})
        processor[$name]=$(median ${round_processor[$name]})
        memory[$name]=$(printf '%s\n' ${round_memory[$name]} | sort -n | tail -n 1)
    fi
    printf '%-44s %6.2f s %6.2f s processor %7d kB\n' "$name" "${seconds[$name]}" "${processor[$name]}" \
        "${memory[$name]}" >&2
}
