#include "collation.h"

#include "collator.h"

#include "data/codepage.h"
#include "data/file_bytes.h"
#include "data/module.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unicode/uvernum.h>
#include <unistd.h>
#include <vector>

namespace lexarium::model {

const CollationModule &Collations()
{
    static const CollationModule &module = data::LoadModule<CollationModule>("collation", "lexarium_collation_module");
    return module;
}

Collation::Collation() : Collation(DefaultLocale()) {}

Collation::Collation(std::string locale) : m_locale(std::move(locale)) { m_collator = Collations().open(m_locale); }

Collation::Collation(std::unique_ptr<Collator> collator, std::string locale)
    : m_collator(std::move(collator)), m_locale(std::move(locale))
{
}

Collation::~Collation() = default;

std::string Collation::IdentityOf(const std::string &locale) { return Collations().identityOf(locale); }

std::string Collation::DefaultLocale() { return Collations().defaultLocale(); }

std::unique_ptr<Collation> Collation::Clone() const
{
    return std::unique_ptr<Collation>(new Collation(m_collator->clone(), m_locale));
}

std::string Collation::SortKey(std::string_view text) const
{
    std::string key;
    AppendSortKey(text, key);
    return key;
}

void Collation::AppendSortKey(std::string_view text, std::string &out) const
{
    data::Cp1251ToUtf16(text, m_wide);
    m_collator->appendSortKey(m_wide, out);
}

int Collation::Compare(std::string_view a, std::string_view b) const
{
    return m_collator->compare(data::Cp1251ToUtf16(a), data::Cp1251ToUtf16(b));
}

namespace {

namespace fs = std::filesystem;

// The settings ICU takes the default locale from, with ICU's version; nothing when a value
// cannot stand on one line of the cache.
std::optional<std::string> localeSettings()
{
    // "env": the identity is the environment's own (lines written before it may hold the
    // identity of a default another library had set, and are not read).
    std::string key = "icu=" U_ICU_VERSION " env";
    for (const char *name : {"LC_ALL", "LC_COLLATE", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        key += std::string(" ") + name + "=" + (value ? value : "");
    }
    for (const char c : key) {
        if (c == '\t' || c == '\n' || c == '\r' || c == '\0')
            return std::nullopt;
    }
    return key;
}

std::optional<fs::path> cacheFile()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    const char *home = std::getenv("HOME");
    if (cache && cache[0] == '/')
        return fs::path(cache) / "lexarium" / "collation";
    if (home && home[0] == '/')
        return fs::path(home) / ".cache" / "lexarium" / "collation";
    return std::nullopt;
}

// The cache's lines, "SETTINGS\tIDENTITY"; a few dozen at most are kept.
constexpr std::size_t kKeptLines = 32;
constexpr std::uintmax_t kLargestCache = 64 * 1024;

std::vector<std::string> cachedLines(const fs::path &file)
{
    // Read with one call: every search that sorts by title asks, in a process of its own.
    std::vector<std::string> lines;
    data::FileBytes bytes;
    int error = 0;
    if (!bytes.read(file.string(), error, kLargestCache))
        return lines;
    std::string_view rest = bytes.view();
    while (!rest.empty() && lines.size() < kKeptLines) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        if (line.find('\t') != std::string_view::npos)
            lines.emplace_back(line);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return lines;
}

// Written aside and renamed over the old cache: a reader never sees half a file. A cache
// that cannot be written is no error; the identity is asked of ICU next time too.
void storeLines(const fs::path &file, const std::vector<std::string> &lines)
{
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    const fs::path aside = file.string() + "." + std::to_string(::getpid());
    {
        std::ofstream out(aside, std::ios::trunc);
        for (const std::string &line : lines)
            out << line << '\n';
        if (!out.flush())
            return fs::remove(aside, error), void();
    }
    fs::rename(aside, file, error);
    if (error)
        fs::remove(aside, error);
}

} // namespace

std::string Collation::DefaultIdentity()
{
    const std::optional<std::string> settings = localeSettings();
    const std::optional<fs::path> file = cacheFile();
    if (!settings || !file)
        return IdentityOf(DefaultLocale());
    std::vector<std::string> lines = cachedLines(*file);
    const std::string head = *settings + '\t';
    for (const std::string &line : lines) {
        if (line.starts_with(head))
            return line.substr(head.size());
    }
    const std::string identity = IdentityOf(DefaultLocale());
    if (lines.size() >= kKeptLines)
        lines.erase(lines.begin());
    lines.push_back(head + identity);
    storeLines(*file, lines);
    return identity;
}

} // namespace lexarium::model
