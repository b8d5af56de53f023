// SPDX-License-Identifier: MIT
// The run-length lookup tables, made once from the code-word tables.
#include "toolkit/codec/ccitt_decode_tables.h"

namespace tarn::codec::decode {
namespace {

class RunTableBuilder {
public:
    RunTableBuilder() {
        table_.first.fill(RunEntry{0, 0, RunKind::Invalid});
        table_.second.fill(RunEntry{0, 0, RunKind::Invalid});
    }

    void add(CodeWord word, int run, RunKind kind) {
        const RunEntry entry{static_cast<std::int16_t>(run), word.length, kind};
        const unsigned code = word.code;
        if (word.length <= RUN_FIRST_BITS) {
            const unsigned spare = static_cast<unsigned>(RUN_FIRST_BITS - word.length);
            fill(table_.first.data(), code << spare, 1u << spare, entry);
            return;
        }
        // A longer code: its first 9 bits lead to the second level, which is
        // indexed by its bits after the four leading 0 bits that all codes
        // of 10 bits or more share (the decoder tests look every code up).
        const unsigned spare = static_cast<unsigned>(RUN_LONGEST - word.length);
        const unsigned aligned = (code << spare) & ((1u << (RUN_LONGEST - 4)) - 1);
        table_.first[code >> (word.length - RUN_FIRST_BITS)] = RunEntry{0, 0, RunKind::Longer};
        fill(table_.second.data(), aligned, 1u << spare, entry);
    }

    void addColour(const CodeWord (&terminating)[64], const CodeWord (&makeUp)[27]) {
        for (int run = 0; run < 64; ++run) add(terminating[run], run, RunKind::Terminating);
        for (int i = 0; i < 27; ++i) add(makeUp[i], 64 * (i + 1), RunKind::MakeUp);
        for (int i = 0; i < 13; ++i) add(EXTENDED_MAKEUP[i], 1792 + 64 * i, RunKind::MakeUp);
        add(EOL_CODE, 0, RunKind::Eol);
    }

    const RunTable& table() const { return table_; }

private:
    static void fill(RunEntry* entries, unsigned from, unsigned count, RunEntry entry) {
        for (unsigned i = 0; i < count; ++i) entries[from + i] = entry;
    }

    RunTable table_{};
};

RunTable buildTable(const CodeWord (&terminating)[64], const CodeWord (&makeUp)[27]) {
    RunTableBuilder builder;
    builder.addColour(terminating, makeUp);
    return builder.table();
}

// Every pair of terminating codes of 1..63 pixels, one of `firstCodes` and
// one of `secondCodes`, whose bits fit the index, at every index that begins
// with them. Runs of 0 are left out: they cancel a change, which the row
// decoder sees to one run at a time.
PairTable buildPairTable(const CodeWord (&firstCodes)[64], const CodeWord (&secondCodes)[64]) {
    PairTable table{};
    for (int firstRun = 1; firstRun < 64; ++firstRun) {
        const CodeWord first = firstCodes[firstRun];
        for (int secondRun = 1; secondRun < 64; ++secondRun) {
            const CodeWord second = secondCodes[secondRun];
            const int length = first.length + second.length;
            if (length > PAIR_BITS) continue;
            const unsigned code = (static_cast<unsigned>(first.code) << second.length) | second.code;
            const unsigned spare = static_cast<unsigned>(PAIR_BITS - length);
            const RunPair pair{static_cast<std::uint16_t>(firstRun), static_cast<std::uint8_t>(secondRun),
                               static_cast<std::uint8_t>(length)};
            for (unsigned low = 0; low < (1u << spare); ++low) table[(code << spare) | low] = pair;
        }
    }
    return table;
}

// The white make-up codes (64..1728 pixels, 5 to 9 bits) alone, at every
// index that begins with them: no pair begins so, the codes of a colour
// being prefix-free.
void addWhiteMakeUps(PairTable& table) {
    for (std::size_t i = 0; i < std::size(WHITE_MAKEUP); ++i) {
        const CodeWord code = WHITE_MAKEUP[i];
        const unsigned spare = static_cast<unsigned>(PAIR_BITS - code.length);
        const RunPair makeUp{static_cast<std::uint16_t>(64 * (i + 1)), 0, static_cast<std::uint8_t>(code.length)};
        for (unsigned low = 0; low < (1u << spare); ++low)
            table[(static_cast<unsigned>(code.code) << spare) | low] = makeUp;
    }
}

}  // namespace

const PairTable& whiteBlackPairTable() {
    static const PairTable table = [] {
        PairTable pairs = buildPairTable(WHITE_TERMINATING, BLACK_TERMINATING);
        addWhiteMakeUps(pairs);
        return pairs;
    }();
    return table;
}

const PairTable& blackWhitePairTable() {
    static const PairTable table = buildPairTable(BLACK_TERMINATING, WHITE_TERMINATING);
    return table;
}

const RunTable& whiteRunTable() {
    static const RunTable table = buildTable(WHITE_TERMINATING, WHITE_MAKEUP);
    return table;
}

const RunTable& blackRunTable() {
    static const RunTable table = buildTable(BLACK_TERMINATING, BLACK_MAKEUP);
    return table;
}

}  // namespace tarn::codec::decode
