// Writes a large synthetic library for the benchmarks: a catalog of 100,000 items of which
// about a tenth are sections, and a word index of 1,000,000 distinct words holding about
// 30,000,000 item numbers with a Zipf-like spread. The seed is fixed: every run writes the
// same bytes.

#include "data/codepage.h"
#include "data/dict_list.h"
#include "data/rub_table.h"
#include "model/title_order.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The root counts as item 0, so the numbers run from 0 to 99,999.
constexpr int kItems = 100000;
constexpr int kWords = 1000000;
// A word of rank r gets kZipfA / (r + kZipfB) items: 50,000 for rank 0, 25,000 for rank 62, 2,919
// for rank 1000 and 3 for the last. kZipfB flattens the head of the curve; without it rank 0 would
// divide by zero.
constexpr double kZipfA = 3100000.0; // the commonest word lists about 50,000 items
constexpr double kZipfB = 62.0;

const char *const kVocabulary[] = {
    "Закон",   "Постановление", "Приказ",     "Решение",   "Кодекс",  "налог",       "право",  "суд",     "договор",
    "порядок", "изменение",     "о",          "об",        "по",      "федеральный", "статья", "глава",   "учет",
    "отчет",   "сбор",          "инструкция", "положение", "правила", "земля",       "труд",   "контроль"};

// value() throws if the text has a character that CP1251 lacks, so a bad literal stops the program
// instead of reaching the library.
std::string cp1251(const char *utf8) { return lexarium::data::Utf8ToCp1251(utf8).value(); }

// Binary mode keeps the line ends as given. The folder must already exist, and a file that cannot
// be opened or fully written ends the whole program with status 1.
void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(file);
}

// Returns the document numbers in ascending order, and writeDictionary relies on that for
// ascending numbers in each word's line.
std::vector<int> writeCatalog(const std::filesystem::path &folder, std::mt19937_64 &rng)
{
    std::vector<std::string> vocabulary;
    for (const char *word : kVocabulary)
        vocabulary.push_back(cp1251(word));
    const std::string section = cp1251("Раздел ");
    const std::string document = cp1251("Документ ");
    std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    // A record is number, parent, kind, title and file, split by bars. The root is its own parent
    // and names no file; a later one reads like 17|5|htm|title|docs\d17.htm.
    std::string bytes = "0|0|ai_Folder|" + cp1251("Большая библиотека") + "|\r\n";
    // The climb below stops at size 1, so the root is never removed and path.back() always has a
    // parent to give.
    std::vector<int> path{0}; // the open sections from the root down
    std::vector<int> documents;
    for (int item = 1; item < kItems; ++item) {
        // Climb up now and then, so that the tree has depth and breadth.
        while (path.size() > 1 && unit(rng) < 0.08)
            path.pop_back();
        const bool isSection = unit(rng) < 0.1;
        std::string title = (isSection ? section : document) + std::to_string(item);
        for (int w = 0; w < 3; ++w)
            title += " " + vocabulary[pick(rng)];
        bytes += std::to_string(item) + "|" + std::to_string(path.back()) + "|" + (isSection ? "ai_Folder" : "htm") +
                 "|" + title + "|" + (isSection ? "" : "docs\\d" + std::to_string(item) + ".htm") + "\r\n";
        // With twelve levels open, a new section is still written but not entered, so it stays
        // without children and the tree's depth is bounded.
        if (isSection && path.size() < 12)
            path.push_back(item);
        // Sections are left out, so the word index lists documents only.
        if (!isSection)
            documents.push_back(item);
    }
    // The catalog must be complete on disk first: the facts and the title order below are both
    // made from its path.
    writeFile(folder / "index" / "Rub.txt", bytes);
    const std::string catalog = (folder / "index" / "Rub.txt").string();
    for (const auto &[name, text] : lexarium::data::CatalogFactsFiles(catalog))
        writeFile(folder / "index" / name, text);
    // The order file is written only when one could be made; without it the library simply has no
    // Rub.order.
    if (const std::optional<std::string> order = lexarium::model::TitleOrder::ForCatalogFile(catalog))
        writeFile(folder / "index" / "Rub.order", *order);
    return documents;
}

// Words are returned in the order drawn, not in the order of the hash set, so the result does not
// depend on hashing.
std::vector<std::string> makeWords(std::mt19937_64 &rng)
{
    std::uniform_int_distribution<int> length(3, 12);
    std::uniform_int_distribution<int> letter(192, 223); // А to Я
    std::unordered_set<std::string> seen;
    std::vector<std::string> words;
    words.reserve(kWords);
    seen.reserve(kWords * 2);
    while (static_cast<int>(words.size()) < kWords) {
        std::string word(static_cast<std::size_t>(length(rng)), ' ');
        for (char &c : word)
            c = static_cast<char>(letter(rng));
        // Repeats are common among short words: about a tenth of the draws have three letters,
        // some 100,000 of them, and only 32 * 32 * 32 = 32,768 such words exist. The loop goes on
        // until the full number of distinct words is reached.
        if (seen.insert(word).second)
            words.push_back(std::move(word));
    }
    return words;
}

void writeDictionary(const std::filesystem::path &folder, const std::vector<int> &documents, std::mt19937_64 &rng)
{
    std::vector<std::string> words = makeWords(rng);
    // Ranks are handed out at random, so that common words stand all over the alphabet.
    std::vector<int> rank(words.size());
    for (std::size_t i = 0; i < rank.size(); ++i)
        rank[i] = static_cast<int>(i);
    std::shuffle(rank.begin(), rank.end(), rng);

    std::vector<std::string> lines(words.size());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long long postings = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto count = std::max<long long>(1, static_cast<long long>(kZipfA / (rank[i] + kZipfB)));
        // The average distance between chosen documents. With about 90,000 documents, a word meant
        // for 2,919 of them takes roughly every 31st.
        const double step = static_cast<double>(documents.size()) / static_cast<double>(count);
        std::string &line = lines[i];
        line = words[i] + "=";
        // The start lies within the first step, and a step is no longer than the document list, so
        // every word gets at least one item.
        double at = unit(rng) * step;
        bool first = true;
        int previous = -1;
        while (at < static_cast<double>(documents.size())) {
            const int item = documents[static_cast<std::size_t>(at)];
            // A step below 2 can advance by less than one place and land on the same document
            // again. The commonest word has a step of about 1.8, so repeats must be dropped here;
            // they are always adjacent because the position only grows.
            if (item != previous) {
                if (!first)
                    line += '|';
                line += std::to_string(item);
                first = false;
                previous = item;
                ++postings;
            }
            // The advance varies from half a step to one and a half, which averages one step: the
            // gaps are uneven but the count stays near its target.
            at += step * (0.5 + unit(rng));
        }
    }
    // Whole lines can be sorted by bytes because '=' is below every CP1251 Cyrillic letter: БОР=
    // comes before БОРА=, so a word stands before the longer words that begin with it.
    std::sort(lines.begin(), lines.end());
    std::string bytes;
    for (const std::string &line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    // Written before the facts, which are made from this file's path.
    writeFile(folder / "index" / "Dict.txt", bytes);
    // The facts `build` writes beside its index, so that the library opens as one of its.
    for (const auto &[name, text] : lexarium::data::WordIndexFactsFiles((folder / "index" / "Dict.txt").string()))
        writeFile(folder / "index" / name, text);
    std::printf("%zu words, %lld item numbers, %zu bytes\n", lines.size(), postings, bytes.size());
}

// A folder of HTML pages for the library builder: 20,000 pages (or as many as asked) in
// folders of a hundred, each with a title and a few hundred words drawn from 50,000
// Russian-like words.
void writeHtmlSet(const std::filesystem::path &folder, std::mt19937_64 &rng, int pages)
{
    // Fewer than 100 pages would give 0 folders and a division by zero in the remainder below,
    // hence at least 1. 20,000 pages make 200 folders, and page 201 goes to part1.
    const int folders = std::max(1, pages / 100);
    std::uniform_int_distribution<int> length(3, 11);
    std::uniform_int_distribution<int> letter(0x430, 0x44F); // а to я
    std::vector<std::string> words;
    for (int i = 0; i < 50000; ++i) {
        std::u16string word(static_cast<std::size_t>(length(rng)), u' ');
        for (char16_t &c : word)
            c = static_cast<char16_t>(letter(rng));
        // Every letter in the range exists in CP1251, so value() cannot fail here. Unlike in
        // makeWords, repeated words are kept.
        words.push_back(lexarium::data::Cp1251ToUtf8(lexarium::data::Utf16ToCp1251(word).value()));
    }
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    // Six paragraphs of 20 to 60 words give a page 120 to 360 words.
    std::uniform_int_distribution<int> paragraphWords(20, 60);
    for (int page = 0; page < pages; ++page) {
        const std::filesystem::path dir = folder / ("part" + std::to_string(page % folders));
        std::filesystem::create_directories(dir);
        std::string title = "Страница " + std::to_string(page) + " " + words[pick(rng)];
        std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                           "</title></head><body><h1>" + title + "</h1>\n";
        for (int p = 0; p < 6; ++p) {
            html += "<p>";
            for (int w = paragraphWords(rng); w > 0; --w)
                html += words[pick(rng)] + (w % 9 == 0 ? ", " : " ");
            html += "</p>\n";
        }
        html += "</body></html>\n";
        writeFile(dir / ("page" + std::to_string(page) + ".html"), html);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The page set has its own generator and seed, so it does not depend on the catalog library
    // and leaves its bytes unchanged.
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--html") {
        std::mt19937_64 rng(20261216);
        const int pages = argc == 4 ? std::atoi(argv[3]) : 20000;
        // atoi gives 0 for text that is not a number, so such an argument is refused here together
        // with zero and negative counts.
        if (pages <= 0) {
            std::fprintf(stderr, "lexarium-bench-library: the number of pages must be above 0\n");
            return 2;
        }
        writeHtmlSet(argv[2], rng, pages);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: lexarium-bench-library FOLDER | --html FOLDER [PAGES]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // writeFile creates no folders, so these must exist before the first file is written.
    std::filesystem::create_directories(folder / "index");
    std::filesystem::create_directories(folder / "Reclama");
    // One generator runs through both calls. Swapping them, or adding a single draw to the first,
    // changes everything written after that point, so figures taken on the earlier library would
    // no longer compare.
    std::mt19937_64 rng(20261215);
    const std::vector<int> documents = writeCatalog(folder, rng);
    writeDictionary(folder, documents, rng);
    writeFile(folder / "index.html", "<html><head><title>Bench</title></head><body></body></html>\r\n");
    writeFile(folder / "Reclama" / "Reclama.txt", "index.html\r\n");
    return 0;
}
