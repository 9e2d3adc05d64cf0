// Campaign: a generated corpus of hostile ID files fed through the real scan
// path of the built DLL. Each round places an Aime and a FeliCa file (or
// none) with random generation settings, triggers one scan and judges it
// against the described file format and the outcome of a triggered poll:
// the ID read, a new one generated, nothing ready, or E_FAIL; never a crash
// or a hang, never a player's file replaced without its backup, and every
// file read exactly as the format says, with the exact failure line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "campaign.h"
#include "cardgate_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_hex(unsigned char c) { return std::isxdigit(c) != 0; }
int hex_value(unsigned char c) { return std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10; }

// The characters of a file: its bytes, after a UTF-8 byte-order mark, or the
// UTF-16 code units of a file that begins with a UTF-16 mark (an odd last
// byte is no character).
std::vector<unsigned> characters_of(const std::string &content)
{
    std::vector<unsigned> chars;
    auto byte = [&](size_t i) { return unsigned(static_cast<unsigned char>(content[i])); };
    if (content.size() >= 2 && (content.compare(0, 2, "\xFF\xFE") == 0 || content.compare(0, 2, "\xFE\xFF") == 0)) {
        bool little = byte(0) == 0xFF;
        for (size_t i = 2; i + 1 < content.size(); i += 2) {
            chars.push_back(little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1));
        }
        return chars;
    }
    size_t start = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (size_t i = start; i < content.size(); i++) chars.push_back(byte(i));
    return chars;
}

bool is_space_char(unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_hex_char(unsigned c) { return c < 0x80 && std::isxdigit(int(c)); }
int hex_char_value(unsigned c) { return std::isdigit(int(c)) ? int(c) - '0' : std::tolower(int(c)) - 'a' + 10; }

// What the described format makes of a file for nbytes bytes: all bytes, or
// the failing byte's index with the read's result (-1 when the file ended
// there, 0 when anything else stood there: a sign, a prefix, any character
// that is neither one of the four kinds of white space nor a hex digit).
struct Reading {
    enum Kind { bytes, fails } kind;
    Bytes value;
    int index = 0;
    int result = 0;
};

// A file with anything but hex digits and the four kinds of white space.
bool outside_documented_forms(const std::string &content)
{
    return std::any_of(content.begin(), content.end(), [](char c) { return !is_space(c) && !is_hex(c); });
}

Reading described_reading(const std::string &content, size_t nbytes)
{
    std::vector<unsigned> text = characters_of(content);
    Reading reading{Reading::bytes, {}};
    size_t pos = 0;
    for (size_t i = 0; i < nbytes; i++) {
        while (pos < text.size() && is_space_char(text[pos])) pos++;
        if (pos == text.size()) return {Reading::fails, {}, int(i), -1};
        if (!is_hex_char(text[pos])) return {Reading::fails, {}, int(i), 0};
        int value = hex_char_value(text[pos++]);
        if (pos < text.size() && is_hex_char(text[pos])) value = value * 16 + hex_char_value(text[pos++]);
        reading.value.push_back(uint8_t(value));
    }
    return reading;
}

// The corpus. Each kind makes one file's contents from the random source.
enum class Kind {
    valid_forms,
    random_bytes,
    hex_alphabet,
    nuls,
    binary,
    utf16_with_bom,
    long_line,
    megabyte,
    signs_and_prefixes,
    truncated_pairs,
    white_space_only,
    mutated_valid,
    count
};

const char *kind_name(Kind kind)
{
    static const char *names[] = {"valid forms", "random bytes", "hex alphabet", "NULs", "binary",
                                  "UTF-16 with BOM", "long line", "1 MB", "signs and 0x", "truncated pairs",
                                  "white space only", "mutated valid"};
    return names[int(kind)];
}

class CorpusMaker {
public:
    explicit CorpusMaker(uint32_t seed) : rng_(seed) {}

    int below(int n) { return int(rng_() % unsigned(n)); }

    std::string random_bytes(size_t length)
    {
        std::string s(length, '\0');
        for (char &c : s) c = char(below(256));
        return s;
    }

    std::string white_space(int max_length, bool with_other_kinds = false)
    {
        static const char plain[] = " \t\r\n";
        static const char more[] = " \t\r\n\v\f";
        std::string s(below(max_length + 1), ' ');
        for (char &c : s) c = with_other_kinds ? more[below(6)] : plain[below(4)];
        return s;
    }

    // An ID of nbytes random bytes written in one of the forms the format
    // allows: two digits or, before white space, one; either case; white
    // space or nothing between the bytes.
    std::string valid_text(size_t nbytes, Bytes *value = nullptr)
    {
        std::string s = below(3) == 0 ? white_space(3) : "";
        for (size_t i = 0; i < nbytes; i++) {
            int byte = below(4) == 0 ? below(16) : below(256);
            if (value) value->push_back(uint8_t(byte));
            bool last = i + 1 == nbytes;
            std::string separator = last ? (below(2) ? "\r\n" : "") : (below(2) ? "" : white_space(2) + " ");
            char digits[3];
            bool single = byte < 16 && !separator.empty() && below(2);
            snprintf(digits, sizeof digits, single ? "%x" : "%02x", byte);
            for (char &c : digits) {
                if (below(2)) c = char(std::toupper(c));
            }
            s += digits + separator;
        }
        return s;
    }

    std::string make(Kind kind, size_t nbytes)
    {
        switch (kind) {
        case Kind::valid_forms:
            return valid_text(nbytes) + (below(2) ? "trailing words" : "");
        case Kind::random_bytes:
            return random_bytes(below(65));
        case Kind::hex_alphabet: {
            static const char alphabet[] = "0123456789abcdefABCDEF  \t\r\nGgZz+-xX;#\x1a";
            std::string s(below(49), ' ');
            for (char &c : s) c = alphabet[below(sizeof alphabet - 1)];
            if (below(8) == 0) s[below(int(s.size()) + 1) % std::max<size_t>(s.size(), 1)] = '\0';
            return s;
        }
        case Kind::nuls: {
            std::string s = below(2) ? std::string(1 + below(32), '\0') : valid_text(nbytes);
            if (!s.empty()) s[below(int(s.size()))] = '\0';
            return s;
        }
        case Kind::binary:
            return random_bytes(256 + below(3841));
        case Kind::utf16_with_bom: {
            std::string narrow = valid_text(nbytes);
            int form = below(3);
            if (form == 2) return "\xEF\xBB\xBF" + narrow;
            std::string wide = form == 0 ? "\xFF\xFE" : "\xFE\xFF";
            for (char c : narrow) {
                wide += form == 0 ? std::string{c, '\0'} : std::string{'\0', c};
            }
            return wide;
        }
        case Kind::long_line: {
            size_t length = 10000 + below(190001);
            switch (below(3)) {
            case 0: return std::string(length, below(2) ? ' ' : '\t') + valid_text(nbytes);
            case 1: return valid_text(nbytes) + random_bytes(length);
            default: {
                std::string digits(length, '0');
                for (char &c : digits) c = "0123456789abcdef"[below(16)];
                return digits;
            }
            }
        }
        case Kind::megabyte: {
            const size_t size = 1 << 20;
            switch (below(4)) {
            case 0: return std::string(size, ' ');
            case 1: return std::string(size - 40, '\n') + valid_text(nbytes);
            case 2: return random_bytes(size);
            default: {
                std::string digits(size, '0');
                for (char &c : digits) c = "0123456789ABCDEF"[below(16)];
                return digits;
            }
            }
        }
        case Kind::signs_and_prefixes: {
            static const char *prefixes[] = {"", "+", "-", "0x", "0X", "x", "+0x", "-0"};
            std::string s;
            for (size_t i = 0; i < nbytes; i++) {
                char digits[3];
                snprintf(digits, sizeof digits, "%02X", below(256));
                s += std::string(prefixes[below(8)]) + std::string(digits, 1 + below(2)) + " ";
            }
            return s;
        }
        case Kind::truncated_pairs: {
            std::string full = valid_text(nbytes);
            int digits = int(std::count_if(full.begin(), full.end(), [](char c) { return is_hex(c); }));
            int keep = below(digits);  // Fewer digits than the whole ID has.
            int digits_seen = 0;
            size_t cut = 0;
            for (; cut < full.size() && digits_seen < keep; cut++) {
                if (is_hex(full[cut])) digits_seen++;
            }
            return full.substr(0, cut) + white_space(2);
        }
        case Kind::white_space_only:
            return white_space(200, below(4) == 0);
        case Kind::mutated_valid: {
            std::string s = valid_text(nbytes);
            for (int edits = 1 + below(3); edits > 0; edits--) {
                size_t at = s.empty() ? 0 : below(int(s.size()));
                switch (below(3)) {
                case 0: if (!s.empty()) s[at] = char(below(256)); break;
                case 1: s.insert(s.begin() + at, char(below(256))); break;
                default: if (!s.empty()) s.erase(at, 1); break;
                }
            }
            return s;
        }
        case Kind::count:
            break;
        }
        return {};
    }

private:
    std::mt19937 rng_;
};

// One ID file of a round: absent, or its contents and how the format reads them.
struct PlacedFile {
    std::string path;
    bool present = false;
    std::string content;
    Reading reading;
};

std::string fscanf_line(const std::string &path, int index, int result)
{
    return "Cardgate DLL: " + path + ": fscanf[" + std::to_string(index) + "] failed: " + std::to_string(result) + "\n";
}
std::string backup_line(const std::string &path)
{
    return "Cardgate DLL: " + path + ": malformed, its contents kept as " + path + ".bak\n";
}

Bytes hex_pairs(const std::string &text)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size() && is_hex(text[i]); i += 2) {
        bytes.push_back(uint8_t(hex_value(text[i]) * 16 + hex_value(text[i + 1])));
    }
    return bytes;
}

class IdFileCorpus : public CardgateTest {
protected:
    // What the round expects of one file's stage of the scan; adds to
    // `lines` the messages the stage writes.
    enum class Stage { read, generated, passed };
    static Stage expect_stage(const PlacedFile &file, bool generate, std::vector<std::string> &lines)
    {
        bool read_failed = false;
        if (file.present) {
            if (file.reading.kind == Reading::bytes) return Stage::read;
            lines.push_back(fscanf_line(file.path, file.reading.index, file.reading.result));
            read_failed = true;
        }
        if (!generate) return Stage::passed;
        if (read_failed) lines.push_back(backup_line(file.path));
        return Stage::generated;
    }
};

TEST_F(IdFileCorpus, HostileFilesEndInADescribedOutcomeAndNoFileIsLostWithoutItsBackup)
{
    Campaign campaign("ID file corpus", 2 * int(Kind::count));
    std::map<std::string, int> outcomes;
    std::map<std::string, int> tried;
    int undocumented = 0, backups = 0;

    while (campaign.next_round()) {
        CorpusMaker maker(campaign.round_seed());
        Kind aime_kind = Kind((campaign.rounds() - 1) % int(Kind::count));
        Kind felica_kind = Kind(maker.below(int(Kind::count)));
        bool aime_gen = maker.below(2), felica_gen = maker.below(2);

        PlacedFile aime, felica;
        aime.path = "DEVICE\\aime.txt";
        felica.path = "DEVICE\\felica.txt";
        aime.present = maker.below(4) != 0;
        felica.present = maker.below(4) != 0;
        if (aime.present) aime.content = maker.make(aime_kind, 10);
        if (felica.present) felica.content = maker.make(felica_kind, 8);
        aime.reading = described_reading(aime.content, 10);
        felica.reading = described_reading(felica.content, 8);

        std::string trace = "round " + std::to_string(campaign.rounds()) + " seed " +
                            std::to_string(campaign.round_seed()) + ": aime " +
                            (aime.present ? kind_name(aime_kind) : "absent") + ", felica " +
                            (felica.present ? kind_name(felica_kind) : "absent") + ", aimeGen " +
                            std::to_string(aime_gen) + ", felicaGen " + std::to_string(felica_gen);
        SCOPED_TRACE(trace);
        if (aime.present) tried[kind_name(aime_kind)]++;
        if (felica.present) tried[kind_name(felica_kind)]++;
        undocumented += (aime.present && outside_documented_forms(aime.content)) +
                        (felica.present && outside_documented_forms(felica.content));

        ScratchDirectory dir;
        CreateDirectoryW(L"DEVICE", nullptr);
        if (aime.present) dir.write_file(aime.path, aime.content);
        if (felica.present) dir.write_file(felica.path, felica.content);
        dir.write_settings("[aime]\naimeGen=" + std::to_string(aime_gen) + "\nfelicaGen=" +
                           std::to_string(felica_gen) + "\n");
        ASSERT_EQ(S_OK, cardgate.init());
        log_lines();

        HRESULT result = requested_scan();
        std::optional<CardgateHost::AimeId> aime_id = cardgate.aime_id();
        std::optional<uint64_t> felica_id = cardgate.felica_id();
        std::vector<std::string> observed = log_lines();

        // The model of the scan: the Aime stage, then, with aimeGen off, the FeliCa stage.
        std::vector<std::string> lines;
        std::string outcome;
        Stage aime_stage = expect_stage(aime, aime_gen, lines);
        Stage felica_stage = Stage::passed;
        bool felica_consulted = aime_stage == Stage::passed;
        if (felica_consulted) felica_stage = expect_stage(felica, felica_gen, lines);
        if (aime_stage == Stage::generated) lines.push_back("Cardgate DLL: Generated random AiMe ID\n");
        if (felica_stage == Stage::generated) lines.push_back("Cardgate DLL: Generated random FeliCa ID\n");

        EXPECT_EQ(S_OK, result) << "the folder is writable: E_FAIL has no cause";
        if (result != S_OK) outcome = "E_FAIL";
        EXPECT_EQ(lines, observed) << trace;

        std::string aime_after = dir.read_file(aime.path);
        std::string felica_after = dir.read_file(felica.path);
        if (aime_stage == Stage::read) {
            outcome = "Aime ID read";
            ASSERT_TRUE(aime_id.has_value());
            EXPECT_EQ(aime.reading.value, Bytes(aime_id->begin(), aime_id->end()));
        } else if (aime_stage == Stage::generated) {
            outcome = "Aime ID generated";
            EXPECT_TRUE(std::regex_match(aime_after, std::regex("[0-24-9][0-9]{19}\r\n")));
            ASSERT_TRUE(aime_id.has_value());
            EXPECT_EQ(hex_pairs(aime_after), Bytes(aime_id->begin(), aime_id->end()));
        } else {
            EXPECT_EQ(std::nullopt, aime_id);
        }
        if (felica_stage == Stage::read) {
            outcome = "FeliCa IDm read";
            ASSERT_TRUE(felica_id.has_value());
            uint64_t value = 0;
            for (uint8_t byte : felica.reading.value) value = value << 8 | byte;
            EXPECT_EQ(value, *felica_id);
        } else if (felica_stage == Stage::generated) {
            outcome = "FeliCa IDm generated";
            EXPECT_TRUE(std::regex_match(felica_after, std::regex("0[0-9A-F]{15}\r\n")));
            Bytes idm = hex_pairs(felica_after);
            uint64_t value = 0;
            for (uint8_t byte : idm) value = value << 8 | byte;
            EXPECT_EQ(value, felica_id.value_or(~value));
        } else {
            EXPECT_EQ(std::nullopt, felica_id);
        }
        if (outcome.empty()) outcome = "nothing ready";
        outcomes[outcome]++;

        // A file changes only when a new ID replaced it, and then its old
        // contents are in the backup.
        for (const auto &[file, stage, after] : {std::tuple{&aime, aime_stage, &aime_after},
                                                  std::tuple{&felica, felica_stage, &felica_after}}) {
            bool replaced = stage == Stage::generated;
            bool backed_up = replaced && file->present;
            if (!replaced) {
                EXPECT_TRUE(file->content == *after) << file->path << " changed";
            }
            EXPECT_EQ(backed_up, dir.exists(file->path + ".bak")) << file->path;
            if (backed_up) {
                backups++;
                EXPECT_TRUE(file->content == dir.read_file(file->path + ".bak")) << file->path << ".bak differs";
            }
        }

        // A file read once reads the same again, with the same messages.
        if (aime_stage == Stage::read || felica_stage == Stage::read) {
            ASSERT_EQ(S_OK, requested_scan());
            EXPECT_EQ(aime_id, cardgate.aime_id());
            EXPECT_EQ(felica_id, cardgate.felica_id());
            EXPECT_EQ(observed, log_lines());
        }
        if (HasFailure()) break;
    }

    std::ostringstream findings;
    int files = 0;
    for (const auto &[kind, count] : tried) files += count;
    findings << files << " files (" << undocumented << " with characters the format does not allow)";
    for (const auto &[outcome, count] : outcomes) findings << ", " << outcome << " " << count;
    findings << ", backups kept " << backups;
    campaign.report(findings.str());
}

}  // namespace
