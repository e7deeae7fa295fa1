/*
 * Runs the built command-line program as a child process and compares its exit status, output and
 * error text with what each command must give. cli() makes one run and collects all three;
 * jsonOf() runs a command on the law fixture and parses its report, and items() takes the row
 * numbers out of that. answers() runs a fixed list of commands on one library, so that two states
 * of it can be compared. Tests that damage files work in temporary libraries, written by hand or
 * made by the build command. The tests expect status 0 for success, 1 for errors met, 2 for wrong
 * usage.
 */
#include "../core/test_support.h"
#include "cli/report.h"
#include "data/codepage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lexarium {
namespace {

using nlohmann::json;

// One finished run. The two texts are kept as raw bytes, so a test can look for characters that
// are not valid UTF-8.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Makes one shell word of any text without a NUL. Inside single quotes only the apostrophe is
// special, so each one closes the quotes, stands escaped and opens them again: it's becomes
// 'it'\''s'.
std::string quote(const std::string &arg)
{
    std::string quoted = "'";
    for (const char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CliRun cli(const std::vector<std::string> &args)
{
    // The process number keeps test processes running side by side from writing to one file;
    // within a process each run overwrites the last.
    const std::string errFile = ::testing::TempDir() + "/cli-stderr-" + std::to_string(::getpid()) + ".txt";
    std::string command = std::string(LEXARIUM_BIN_DIR) + "/lexarium-cli";
    for (const std::string &arg : args)
        command += " " + quote(arg);
    // popen hands back one stream only, so the error text takes the way round through a file.
    command += " 2>" + errFile;
    CliRun run;
    FILE *pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // Read to the end before pclose: a child with more output than the pipe holds would otherwise
    // wait for a reader. Appending by length keeps NUL bytes.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.out.append(buffer, n);
    // pclose waits for the child to end, so the error file is complete when it is opened below.
    run.status = WEXITSTATUS(::pclose(pipe));
    FILE *err = std::fopen(errFile.c_str(), "rb");
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, err))
        run.err.append(buffer, n);
    std::fclose(err);
    return run;
}

// The item numbers, titles and counts expected below belong to this fixture: a change to its files
// changes them too.
const std::string kLaw = std::string(LEXARIUM_FIXTURES) + "/law";

// The options go in right after the command name, so args must hold at least that name. They have
// to stand before a "--" among the arguments, after which nothing is read as an option. Only for
// runs that should end with 0; a run expected to fail goes through cli().
json jsonOf(std::vector<std::string> args)
{
    args.insert(args.begin() + 1, {"--library", kLaw, "--json"});
    const CliRun run = cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
}

// Keeps the order of the rows, so comparing the list checks the sorting as well as the set. The
// report must have "rows": [] on a const json does not create a missing key.
std::vector<int> items(const json &report)
{
    std::vector<int> list;
    for (const json &row : report["rows"])
        list.push_back(row["item"]);
    return list;
}

TEST(Cli, exactSearchReportsRowsStatusWordsAndProgress)
{
    const json report = jsonOf({"search", "налог"});
    // The order counts: 7 comes before 2, so the rows do not follow the item numbers.
    EXPECT_EQ(items(report), (std::vector<int>{7, 2}));
    // The doubled backslash is one character in the path, docs\nalog.htm, and no line break.
    EXPECT_EQ(report["rows"][0]["path"], "docs\\nalog.htm");
    EXPECT_EQ(report["rows"][0]["title"], "Закон о налогах");
    EXPECT_EQ(report["status"], "Найдено документов: 2");
    // The query was typed in small letters; the report gives the word in capitals.
    EXPECT_EQ(report["words"], json::array({"НАЛОГ"}));
    EXPECT_EQ(report["page"], "results");
    // The position is back at the minimum when the command has ended, not left at the maximum.
    EXPECT_EQ(report["progress"], json({{"min", 0}, {"max", 1}, {"position", 0}}));
    // The key is there with null when nothing went wrong, whereas the list of startup errors is an
    // empty array.
    EXPECT_EQ(report["error"], nullptr);
    EXPECT_EQ(report["startup_errors"], json::array());
    EXPECT_EQ(report["expanded"], json::array({0}));
    EXPECT_EQ(report["selected"], nullptr);
}

TEST(Cli, everyScopeAndTypeRuns)
{
    EXPECT_EQ(items(jsonOf({"search", "--scope", "title", "кодекс"})), (std::vector<int>{8, 2, 3}));
    const json sections = jsonOf({"search", "--scope", "section", "закон"});
    // A section search answers in the tree: it opens items 0, 4 and 6 and selects 6, where the
    // exact search above selects nothing and shows the results page.
    EXPECT_EQ(sections["expanded"], json::array({0, 4, 6}));
    EXPECT_EQ(sections["selected"], 6);
    EXPECT_EQ(sections["page"], "tree");
    EXPECT_EQ(jsonOf({"search", "--type", "mask", "чест"})["words"], json::array({"ЧЕСТНЫЙ", "ЧЕСТЬ"}));
    // Without the "--" the query would be taken for an option because of its leading minus.
    const json logical = jsonOf({"search", "--type", "logical", "--", "-право & суд"});
    EXPECT_EQ(logical["words"], json::array({"суд"})); // "-право" is no word of the index
    // A word that is not found is an answer, not a failure: jsonOf still expects status 0, the
    // message says so, and "words" is null rather than an empty array.
    const json notFound = jsonOf({"search", "кот"});
    EXPECT_EQ(notFound["messages"], json::array({"Нет такого слова"}));
    EXPECT_EQ(notFound["words"], nullptr);
}

TEST(Cli, lookupAndWordDriveTheIndexWindow)
{
    EXPECT_EQ(jsonOf({"lookup", "нал"})["words"], json::array({"НАЛОГ", "НАЛОГОВЫЙ"}));
    // An empty beginning lists no words at all, rather than the whole index, and gives an empty
    // array, not null.
    EXPECT_EQ(jsonOf({"lookup", ""})["words"], json::array());
    const json word = jsonOf({"word", "СУД"});
    EXPECT_EQ(items(word), (std::vector<int>{5, 3}));
    EXPECT_EQ(word["status"], "Найдено документов: 2");
    // The word command opens an entry directly and reports no word list.
    EXPECT_EQ(word["words"], nullptr);
    // A word in another letter case selects the entry equal to it ignoring case.
    EXPECT_EQ(items(jsonOf({"word", "суд"})), (std::vector<int>{5, 3}));
    // Run through cli() because the notice goes to the error stream; the status stays 0 all the
    // same.
    const CliRun missing = cli({"word", "--library", kLaw, "кот"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.err.find("no entry"), std::string::npos);
}

TEST(Cli, explainsItselfWithoutACommandWithHelpAndVersion)
{
    const CliRun none = cli({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    // Without a command the text goes to the error stream, as the empty output above shows;
    // joining both streams lets one loop check the three ways of asking.
    for (const CliRun &run : {none, cli({"help"}), cli({"--help"})}) {
        const std::string text = run.out + run.err;
        // The space after the name makes the whole command name match, not just the beginning of a
        // longer one.
        for (const char *command : {"search", "lookup", "word", "build", "check"})
            EXPECT_NE(text.find(std::string("lexarium-cli ") + command + " "), std::string::npos) << command;
    }
    EXPECT_EQ(cli({"help"}).status, 0);
    const CliRun version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "lexarium-cli 1.0.0\n");
    const CliRun searchHelp = cli({"search", "--help"});
    EXPECT_EQ(searchHelp.status, 0);
    for (const char *syntax : {"--type exact", "--type mask", "--type logical", "& (and)", "--forms"})
        EXPECT_NE(searchHelp.out.find(syntax), std::string::npos) << syntax;
}

TEST(Cli, cp1251ArgumentsAreTakenAsTheyStand)
{
    // The count must equal the one the UTF-8 query gets in the exact search test.
    const json report = jsonOf({"search", "--encoding", "cp1251", test::cp("налог")});
    EXPECT_EQ(report["status"], "Найдено документов: 2");
}

TEST(Cli, startupErrorsAreReportedAndTheCommandStillRuns)
{
    test::TempLibrary lib;
    // Two faults at once: Dict.txt is not written at all, and the third catalog line has an item
    // number that is no integer.
    lib.writeLines("index/Rub.txt", {"0|0|ai_Folder|R|", "1|0|htm|Doc|d.htm", "x|0|htm|Bad|b.htm"});
    const CliRun run = cli({"lookup", "--library", lib.path(), "--json", "A"});
    // The startup errors alone make the status 1, though the command itself runs and reports no
    // error of its own.
    EXPECT_EQ(run.status, 1);
    const json report = json::parse(run.out);
    // The order is part of the check: the word index is reported first, then the catalog.
    EXPECT_EQ(report["startup_errors"], json::array({"Cannot open file " + lib.path() + "/index/Dict.txt.",
                                                     "'x' is not a valid integer value."}));
    EXPECT_EQ(report["words"], json::array()); // the empty table lists nothing and raises nothing
    EXPECT_EQ(report["error"], nullptr);
    // Item 1 stands before the bad line and can still be found, with "doc" matching "Doc" whatever
    // the letter case.
    const json title = json::parse(cli({"search", "--library", lib.path(), "--json", "--scope", "title", "doc"}).out);
    EXPECT_EQ(items(title), (std::vector<int>{1}));
}

// A catalog line of 32 MB is refused by its number: the items before it stay, the report is
// whole, and check says where the line is, in bounded memory (a child with 400 MB of
// address space, about twelve times the line).
TEST(Cli, aCatalogLineBeyondTheLimitIsRefusedByItsNumber)
{
    test::TempLibrary lib;
    lib.writeLines("index/Rub.txt", {"0|0|ai_Folder|R|", "1|0|htm|Doc|d.htm",
                                     "2|0|htm|" + std::string(32 << 20, 'T') + "|t.htm", "3|0|htm|After|a.htm"});
    lib.writeLines("index/Dict.txt", {"DOC=1|2"});
    lib.write("d.htm", "doc");
    const CliRun run = cli({"search", "--library", lib.path(), "--json", "--scope", "title", "o"});
    // Stops here on another status, since the parsing below needs a report.
    ASSERT_EQ(run.status, 1) << run.err;
    const json report = json::parse(run.out);
    EXPECT_EQ(report["startup_errors"], json::array({"Line 3 is longer than 1 MB."}));
    EXPECT_EQ(items(report), (std::vector<int>{1}));
    const CliRun check = cli({"check", "--library", lib.path()});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("index/Rub.txt:3: Line 3 is longer than 1 MB"), std::string::npos) << check.out;
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's shadow memory takes more address space than any limit
    // Bounded memory: the same under a limit of a dozen times the line.
    const std::string bounded = std::string("ulimit -v 400000 && ") + LEXARIUM_BIN_DIR +
                                "/lexarium-cli search --library " + quote(lib.path()) +
                                " --json --scope title o >/dev/null 2>&1; echo $?";
    // The limit is set in the shell that popen starts, so the test process keeps its own. All
    // output of the program is thrown away, and the pipe carries only the echoed status: an abort
    // would read 134 (128 plus signal 6), not 1.
    FILE *pipe = ::popen(bounded.c_str(), "r");
    // Zeroed, so that reading nothing leaves an empty string, which fails the comparison.
    char status[16] = {};
    (void)!std::fgets(status, sizeof status, pipe);
    ::pclose(pipe);
    EXPECT_EQ(std::string(status), "1\n");
#endif
}

TEST(Cli, specialFilesAndPathsOutOfTheLibraryGiveErrorsNotHangsOrReads)
{
    test::TempLibrary lib;
    lib.writeLines("index/Rub.txt", {"0|0|ai_Folder|R|", "1|0|htm|Doc|..\\..\\..\\etc\\passwd"});
    // Opening a FIFO for reading normally waits for a writer, and none ever comes: the program has
    // to look at the kind of file first or this run would hang.
    ASSERT_EQ(::mkfifo((lib.path() + "/index/Dict.txt").c_str(), 0644), 0);
    std::filesystem::create_directories(lib.path() + "/Reclama");
    // /dev/zero has no end, so reading it as a whole file would never finish.
    std::filesystem::create_symlink("/dev/zero", lib.path() + "/Reclama/Reclama.txt");
    CliRun run = cli({"lookup", "--library", lib.path(), "--json", "A"});
    EXPECT_EQ(run.status, 1);
    // The comparison is with the whole array: a lookup reports the word index alone and says
    // nothing of the document path or of Reclama.txt. The check command below names all three.
    EXPECT_EQ(json::parse(run.out)["startup_errors"],
              json::array({"Cannot open file " + lib.path() + "/index/Dict.txt (not a regular file)"}));

    run = cli({"check", "--library", lib.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("index/Rub.txt:2: the document path ..\\..\\..\\etc\\passwd leads out of the library"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("index/Dict.txt: Cannot open file " + lib.path() + "/index/Dict.txt (not a regular file)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Reclama/Reclama.txt: Cannot open file"), std::string::npos) << run.out;
}

TEST(Cli, commandErrorExitsWithOne)
{
    test::TempLibrary lib;
    lib.writeLines("index/Rub.txt", {"0|0|ai_Folder|R|", "1|0|htm|Doc|d.htm"});
    // The entry lists document 1 and then x. The conversion fails on the second, after the first
    // has been taken.
    lib.writeLines("index/Dict.txt", {"A=1|x"});
    const CliRun run = cli({"search", "--library", lib.path(), "--json", "a"});
    EXPECT_EQ(run.status, 1);
    const json report = json::parse(run.out);
    // This fault appears while the command runs, so it is under "error" and not among the startup
    // errors; the row found before it stays in the report.
    EXPECT_EQ(report["error"], "'x' is not a valid integer value.");
    EXPECT_EQ(items(report), (std::vector<int>{1}));
    // The progress goes back to its start also when an error ends the search.
    EXPECT_EQ(report["progress"]["position"], 0);
}

TEST(Cli, usageErrorsExitWithTwoAndPrintNothing)
{
    // Each entry breaks one rule or more: an unknown command, a missing query, unknown option
    // values, an unknown option, letters code page 1251 does not have, terminal control sequences
    // with bytes that are not UTF-8, and row counts that are negative or no number.
    const std::vector<std::vector<std::string>> bad{{"find", "x"},
                                                    {"search"},
                                                    {"search", "--scope", "body", "x"},
                                                    {"search", "--type", "fuzzy", "x"},
                                                    {"search", "--bogus", "x"},
                                                    {"search", "日本"},
                                                    {"search", "\x1b]0;title\x07\x1b[31m\xff\xfe"},
                                                    {"search", "--scope", "\x1b[2J\x9b", "x"},
                                                    {"lookup", "--encoding", "koi8", "x"},
                                                    {"search", "--rows", "-1", "x"},
                                                    {"search", "--rows", "two", "x"}};
    for (const auto &args : bad) {
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        // One line break means one line of message: a bad argument brings no help text with it and
        // cannot add lines of its own.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Nothing the terminal would act on, nothing that is not UTF-8, whatever was typed.
        EXPECT_EQ(
            std::count_if(run.err.begin(), run.err.end(),
                          [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; }),
            0)
            << run.err;
        // The byte 0xFF occurs in no UTF-8 text, so finding it means that an argument was echoed
        // raw.
        EXPECT_EQ(run.err.find('\xff'), std::string::npos) << run.err;
        // Alone, 0x9B can start a control sequence. In UTF-8 it may also be the second byte of a
        // letter, as in "Л" (D0 9B), so the messages of these cases must not contain such a
        // letter.
        EXPECT_EQ(run.err.find('\x9b'), std::string::npos) << run.err;
    }
}

// The commands of a reader, for libraries that must answer them alike.
const std::vector<std::vector<std::string>> kReaderCommands = {
    {"search", "налог"},
    {"search", "НАЛОГОВ"},
    {"search", "нетслова"},
    {"search", "ещё"},
    {"search", "--type", "mask", "НАЛОГ"},
    {"search", "--type", "mask", "А"},
    {"search", "--type", "mask", "Ё"},
    {"search", "--type", "logical", "--", "налог & глава | ipv6 \\ кодекс"},
    {"search", "--type", "logical", "--", "-право & суд"},
    {"search", "--forms", "налоги"},
    {"search", "--forms", "--type", "logical", "--", "налогов & глава"},
    {"search", "--scope", "title", "глава"},
    {"search", "--scope", "section", "прил"},
    {"lookup", "НАЛ"},
    {"lookup", "н"},
    {"lookup", "Я"},
    {"lookup", "ЯЯЯ"},
    {"lookup", ""},
    {"lookup", "ВЕБ-"},
    {"word", "НАЛОГ"},
    {"word", "ipv6"},
};

// Gives one string for each reader command, in the order of kReaderCommands, so that equal indexes
// of two results belong to the same command. Status, output and error text are joined: a
// difference in any of them shows.
std::vector<std::string> answers(const std::string &library)
{
    std::vector<std::string> outputs;
    // A copy, because the options are put into it; the shared list must stay as it is for the next
    // library.
    for (std::vector<std::string> args : kReaderCommands) {
        args.insert(args.begin() + 1, {"--library", library, "--json"});
        const CliRun run = cli(args);
        outputs.push_back(std::to_string(run.status) + run.out + run.err);
        // The report is exactly what the JSON library writes for it.
        EXPECT_EQ(run.out, json::parse(run.out).dump(2) + "\n") << ::testing::PrintToString(args);
    }
    return outputs;
}

TEST(Cli, aBuiltLibraryAnswersAlikeWithAndWithoutTheFilesBesideItsIndexes)
{
    const test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    // Stops when the build fails, since every later step needs the library.
    ASSERT_EQ(cli({"build", std::string(LEXARIUM_FIXTURES) + "/russian-pages", library}).status, 0);
    // The answers with all files in place are the measure for every later stage.
    const std::vector<std::string> described = answers(library);
    // Makes sure the measure is a real result: a library that failed every command would also
    // answer alike at each stage.
    EXPECT_NE(described[0].find("Найдено документов: 2"), std::string::npos);
    // Runs all commands again and compares them one by one. The ASSERT leaves only this lambda, so
    // a wrong count does not stop the stages after it.
    const auto expectAlike = [&](const std::string &stage) {
        const std::vector<std::string> now = answers(library);
        ASSERT_EQ(described.size(), now.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i], described[i]) << stage << ": " << ::testing::PrintToString(kReaderCommands[i]);
    };
    // A names list whose names stand out of place is found out at the first name it
    // gives, and the index is read instead.
    const std::string names = library + "/index/Dict.names";
    // The block closes the input file before the same file is written again.
    std::string bytes;
    {
        std::ifstream in(names, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The positions just after the first three line breaks. The second and third lines change
    // places and all else stays: lines a, b, c, d become a, c, b, d, with the size unchanged.
    const std::size_t first = bytes.find('\n') + 1;
    const std::size_t second = bytes.find('\n', first) + 1;
    const std::size_t third = bytes.find('\n', second) + 1;
    std::string swapped = bytes.substr(0, first) + bytes.substr(second, third - second) +
                          bytes.substr(first, second - first) + bytes.substr(third);
    // Two equal lines would swap into the same file, and the stage would check nothing.
    ASSERT_NE(swapped, bytes);
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before the program reads it.
    std::ofstream(names, std::ios::binary | std::ios::trunc) << swapped;
    expectAlike("names out of place");
    // Each file taken away in turn, down to the index and the catalog alone.
    for (const char *file : {"Rub.order", "Rub.links", "Rub.lines", "Dict.names", "Rub.info", "Dict.info"}) {
        // Nothing is put back, so the stages add up: the second runs without Rub.order and
        // Rub.links, the last without all six. The list also takes away the swapped Dict.names.
        const std::string path = library + "/index/" + file;
        // remove does not complain of a missing file, so a name the build no longer writes has to
        // be caught here.
        ASSERT_TRUE(std::filesystem::exists(path)) << file;
        std::filesystem::remove(path);
        expectAlike(std::string("without ") + file);
    }
}

TEST(Cli, checkFindsAWordIndexChangedInPlaceUnderItsOldTime)
{
    const test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    ASSERT_EQ(cli({"build", std::string(LEXARIUM_FIXTURES) + "/russian-pages", library}).status, 0);
    // A fresh library must pass, or the failure below could have another cause.
    EXPECT_EQ(cli({"check", "--library", library}).status, 0);
    const std::filesystem::path dict = library + "/index/Dict.txt";
    // Kept to be set again after the change: with size and time as before, only the content can
    // give the change away.
    const auto time = std::filesystem::last_write_time(dict);
    std::string bytes;
    {
        std::ifstream in(dict, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::reverse(bytes.begin(), bytes.end()); // same size, no longer sorted
    std::ofstream(dict, std::ios::binary | std::ios::trunc) << bytes;
    // Has to follow the closing of the file, as writing gives it a new time.
    std::filesystem::last_write_time(dict, time);
    const CliRun run = cli({"check", "--library", library});
    EXPECT_EQ(run.status, 1);
    // Both streams are searched, so the test does not depend on which of them carries the finding.
    EXPECT_NE((run.out + run.err).find("Dict.info does not describe the word index"), std::string::npos)
        << run.out << run.err;
}

TEST(Cli, checkFindsFilesBesideTheIndexesThatNoLongerMatchThem)
{
    const test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    ASSERT_EQ(cli({"build", std::string(LEXARIUM_FIXTURES) + "/russian-pages", library}).status, 0);
    // Each file changed in its last bytes, keeping its size and time.
    const struct {
        // The file that is changed and the message expected for it. For Rub.txt the message names
        // Rub.info, the file that no longer fits the catalog.
        const char *file;
        const char *problem;
    } cases[] = {{"Dict.names", "Dict.names does not list the words"},
                 {"Rub.lines", "Rub.lines does not give where the catalog's lines start"},
                 {"Rub.links", "Rub.links does not give the catalog's tree"},
                 {"Rub.order", "Rub.order does not give the order of the catalog's titles"},
                 {"Rub.txt", "Rub.info does not describe the catalog"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path path = library + "/index/" + c.file;
        const auto time = std::filesystem::last_write_time(path);
        std::string bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The original bytes, put back at the end of the round so that each round has one damaged
        // file only.
        const std::string kept = bytes;
        // The catalog gets a change of its own. In the other files the lowest bit of the last byte
        // is flipped, which alters it whatever it was: 0x0A becomes 0x0B.
        if (std::string_view(c.file) == "Rub.txt")
            bytes[bytes.size() - 3] = '\r'; // a CR inside the last line: no longer plain
        else
            bytes.back() ^= 1;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        std::filesystem::last_write_time(path, time);
        const CliRun run = cli({"check", "--library", library});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE((run.out + run.err).find(c.problem), std::string::npos) << run.out << run.err;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kept;
        std::filesystem::last_write_time(path, time);
        // Shows that the library is whole again, so a failure in the next round comes from the
        // next file.
        EXPECT_EQ(cli({"check", "--library", library}).status, 0);
    }
}

TEST(Cli, textsAreEscapedAsTheJsonLibraryEscapesThem)
{
    // All 256 byte values in one text, NUL included, so every character of the code page is
    // escaped once.
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    for (const std::string &text : {every, std::string(), std::string("\"a\\b\"", 6), std::string("\x1f\x7f\xC0", 3)}) {
        // New for each text, because the function appends to what is there.
        std::string out;
        cli::AppendJsonString(out, text);
        // dump throws on text that is not UTF-8, so this also needs a valid conversion for every
        // byte value. The quotes around the text are part of the comparison.
        EXPECT_EQ(out, json(data::Cp1251ToUtf8(text)).dump());
    }
}

// The result is not used: the comparison with the JSON library is made inside answers().
TEST(Cli, reportsAreWhatTheJsonLibraryWritesForThem) { answers(kLaw); }

TEST(Cli, readableReportListsRowsAndStatus)
{
    const CliRun run = cli({"search", "--library", kLaw, "налог"});
    EXPECT_EQ(run.status, 0);
    // Title and path are separated by a tab; the rest of the path is one backslash and nalog.htm.
    EXPECT_NE(run.out.find("Закон о налогах\tdocs\\nalog.htm"), std::string::npos);
    EXPECT_NE(run.out.find("Найдено документов: 2"), std::string::npos);
}

TEST(Cli, snippetsGiveEachRowItsSectionsHitsAndMarkedText)
{
    const json report = jsonOf({"search", "--snippets", "налог"});
    ASSERT_EQ(report["rows"].size(), 2u);
    const json &code = report["rows"][1];
    EXPECT_EQ(code["title"], "Налоговый кодекс");
    EXPECT_EQ(code["section"], json::array({"Кодексы"}));
    // Only the word itself counts as a hit: "Налоговый", twice in the same text, is not one.
    EXPECT_EQ(code["hits"], 1);
    EXPECT_EQ(code["snippet"]["text"], "Налоговый кодекс Налог и сбор. Налоговый кодекс.");
    // Start and length in characters, not bytes: "Налоговый кодекс " is 9 + 1 + 6 + 1 = 17
    // characters, and "Налог" is 5. Counted in UTF-8 bytes it would be 32 and 10.
    EXPECT_EQ(code["snippet"]["marks"], json::parse("[[17, 5]]"));
    // A row can stand in nested sections, and then the array has a name for each level.
    EXPECT_EQ(report["rows"][0]["section"], json::array({"Законы", "Налоговые законы"}));
    // The rest of the report is what it is without the option.
    json plain = jsonOf({"search", "налог"});
    // Taking the three added keys away must give exactly the plain report, so the option may
    // change no other value and no order.
    json stripped = report;
    for (json &row : stripped["rows"]) {
        row.erase("hits");
        row.erase("section");
        row.erase("snippet");
    }
    EXPECT_EQ(stripped, plain);

    // A title search shows where the rows stand, no text.
    const json titles = jsonOf({"search", "--snippets", "--scope", "title", "кодекс"});
    // The keys for text and hits are still there with null, so a reader of the report finds the
    // same keys in both kinds of search.
    for (const json &row : titles["rows"]) {
        EXPECT_TRUE(row["snippet"].is_null());
        EXPECT_TRUE(row["hits"].is_null());
        EXPECT_TRUE(row.contains("section"));
    }

    // The readable form has the same details on indented lines: the sections, then the text with
    // the hit in « » and the number of hits in brackets.
    const CliRun readable = cli({"search", "--library", kLaw, "--snippets", "налог"});
    EXPECT_NE(readable.out.find("Налоговый кодекс\tdocs\\nk.htm\n  Кодексы\n  Налоговый кодекс «Налог» и сбор. "
                                "Налоговый кодекс.  (1)\n"),
              std::string::npos)
        << readable.out;
}

// --rows lists the result list's first rows alone, with their details alone; the status still
// counts every document, and the rows are those the whole list begins with.
TEST(Cli, rowsListsTheFirstRowsAndTheirDetailsOnly)
{
    const json whole = jsonOf({"search", "--snippets", "налог"});
    // None, fewer than the two documents found, and more than there are: 5 gives min(5, 2) = 2
    // rows.
    for (const std::size_t rows : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        const json some = jsonOf({"search", "--snippets", "--rows", std::to_string(rows), "налог"});
        ASSERT_EQ(some["rows"].size(), std::min(rows, whole["rows"].size()));
        for (std::size_t i = 0; i < some["rows"].size(); ++i)
            EXPECT_EQ(some["rows"][i], whole["rows"][i]);
        EXPECT_EQ(some["status"], whole["status"]);
    }
    const CliRun readable = cli({"search", "--library", kLaw, "--rows", "1", "налог"});
    // Each row has one tab, between title and path, so counting tabs counts rows.
    EXPECT_EQ(std::count(readable.out.begin(), readable.out.end(), '\t'), 1) << readable.out;
    EXPECT_NE(readable.out.find("Найдено документов: 2"), std::string::npos);
}

// --offset passes over the first rows: with --rows, a page of the list, the status whole.
TEST(Cli, offsetListsAPageOfTheRows)
{
    const json whole = jsonOf({"search", "--snippets", "--type", "mask", "о"});
    // Enough rows for the offsets 1 and 2 below to fall inside the list.
    ASSERT_GE(whole["rows"].size(), 3u);
    // Where rows is empty, --rows is left out and the page runs to the end. The last two pages
    // start at the end of the list and far past it, and both must be empty, not an error.
    const struct {
        std::size_t offset;
        std::optional<std::size_t> rows;
    } pages[] = {{0, 1}, {1, 1}, {1, std::nullopt}, {2, 5}, {whole["rows"].size(), 1}, {1000, std::nullopt}};
    for (const auto &p : pages) {
        std::vector<std::string> args = {"search", "--snippets", "--type",
                                         "mask",   "--offset",   std::to_string(p.offset)};
        if (p.rows)
            args.insert(args.end(), {"--rows", std::to_string(*p.rows)});
        args.push_back("о");
        const json page = jsonOf(args);
        // Held to the size of the list, or the unsigned subtraction below would wrap round. With 3
        // rows, offset 2 and rows 5 give min(3 - 2, 5) = 1 row; offset 1000 gives first = 3 and no
        // rows.
        const std::size_t first = std::min(p.offset, whole["rows"].size());
        const std::size_t count = std::min(whole["rows"].size() - first, p.rows.value_or(whole["rows"].size()));
        // Has to hold before the loop, which reads the page by index.
        ASSERT_EQ(page["rows"].size(), count) << p.offset;
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(page["rows"][i], whole["rows"][first + i]) << p.offset;
        EXPECT_EQ(page["status"], whole["status"]);
    }
    // A negative offset is wrong usage, like a negative number of rows.
    EXPECT_EQ(cli({"search", "--library", kLaw, "--offset", "-1", "налог"}).status, 2);
}

} // namespace
} // namespace lexarium
