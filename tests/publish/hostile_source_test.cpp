// The library builder on folders nobody here wrote: links out and in circles, special
// files, names that break the catalog, places that would overwrite the source.

#include "../core/test_support.h"

#include "publish/html_page.h"
#include "publish/library_builder.h"
#include "publish/library_check.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lexarium::publish {
namespace {

namespace fs = std::filesystem;

// Sits in each file that SetUp puts in the outside folder, so finding it in a library proves that
// outside bytes got in. It is in capitals because the word index files its words in capitals: the
// same spelling serves for copied files and for indexed text.
constexpr const char *kSecret = "SECRETWORD";

// Reads a file whole as bytes. A file that cannot be opened gives an empty string, so comparing
// with an expected text also proves that the file is there, while a check that a word is absent
// holds for a missing file too.
std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every byte the library holds, file by file, without following links.
std::string everything(const fs::path &library)
{
    std::string all;
    for (const auto &entry : fs::recursive_directory_iterator(library)) {
        // The iterator does not enter linked folders, but this test looks through a link to a
        // file, so the bytes behind such a link left in the library would be searched too. The
        // path goes into the text along with the bytes, so a name can be found as well.
        if (entry.is_regular_file())
            all += entry.path().string() + "\n" + slurp(entry.path()) + "\n";
    }
    return all;
}

// Ends each line, the last one included, with a newline. The number of newlines therefore equals
// the number of reports as long as no report holds a newline itself, which
// specialFilesAndBadNamesAreSkippedAndReported relies on.
std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// Gives each test three separate folders: the source to build from, an outside folder whose
// contents must not get into a library, and an output folder. The library is a subfolder of the
// output folder, so the work folders that a build makes beside it can be listed without touching
// the source.
class HostileSource : public ::testing::Test
{
protected:
    // The home page written here is a document in each build, so the document counts expected
    // below are one higher than the number of pages a test adds and expects to be taken.
    void SetUp() override
    {
        m_outside.write("secret.txt", kSecret);
        m_outside.write("secret.png", kSecret);
        m_outside.write("page.html", std::string("<title>Secret</title><p>") + kSecret + "</p>");
        m_source.write("index.html", "<title>Home</title><p>home words</p>");
        m_library = m_out.path() + "/lib";
    }

    // Takes the options by value, so a caller can pass the same options again. The source is
    // always the fixture's own, whatever the caller set; the library is filled in only when the
    // caller left it empty. A BuildError passes through to the test.
    BuildReport build(BuildOptions options = {})
    {
        options.source = m_source.path();
        if (options.library.empty())
            options.library = m_library;
        return BuildLibrary(options);
    }

    std::string src(const std::string &relative) const { return m_source.path() + "/" + relative; }

    // Holds the secret files. Its path is spliced into links and references, so the tests need it
    // to stay apart from the source folder.
    test::TempLibrary m_outside;
    test::TempLibrary m_source;
    test::TempLibrary m_out;
    // Only a path after SetUp: the folder itself comes into being with the first build, which lets
    // a test see whether a failed build left anything there.
    std::string m_library;
};

// One way for a source to point out of itself. An empty link means that no link is made and the
// case consists of its page text alone; an empty page means that the link is found by the walk and
// not through a reference.
struct LinkCase {
    const char *name;
    const char *link;   // in the source folder
    const char *target; // "OUT/..." lies in the outside folder
    const char *page;   // a page that references the link, or ""
};

// Puts all the cases into one source and builds once. Two documents are expected, index.html and
// refs.html, because x.html is a link to an outside page and must not count.
TEST_F(HostileSource, linksOutOfTheSourceAreNeitherCopiedNorIndexed)
{
    const LinkCase cases[] = {
        {"picture", "pic.png", "OUT/secret.png", "<img src=\"pic.png\">"},
        {"style sheet", "look.css", "OUT/secret.txt", "<link rel=stylesheet href=\"look.css\">"},
        {"folder", "etc", "OUT", "<img src=\"etc/secret.png\"><frame src=\"etc/page.html\">"},
        {"page", "x.html", "OUT/page.html", ""},
        {"percent-encoded absolute", "", "", "<img src=\"%2F__OUT__%2Fsecret.png\">"},
        {"climbing", "", "", "<img src=\"../__OUTNAME__/secret.png\"><img src=\"a/../../__OUTNAME__/secret.png\">"},
        {"style sheet inside pointing out", "", "", "<link rel=stylesheet href=\"in.css\">"},
    };
    // The climb from the source's root to its parent and down into the outside folder reaches the
    // secret only when both test folders have the same parent, hence the bare folder name. The
    // second rule names an absolute path, which must not be taken from the system either.
    m_source.write("in.css", "body{background:url(../" + fs::path(m_outside.path()).filename().string() +
                                 "/secret.png)} x{background:url(/etc/passwd)}");
    std::string pages;
    for (const LinkCase &c : cases) {
        if (*c.link) {
            // The first three characters of each target are the placeholder OUT, which gives way
            // to the real folder: OUT/secret.png becomes the outside path followed by /secret.png,
            // and a bare OUT becomes the folder itself.
            std::string target = c.target;
            target.replace(0, 3, m_outside.path());
            fs::create_symlink(target, src(c.link));
        }
        std::string page = c.page;
        // The leading slash of the outside path is dropped for the second key because the page
        // already spells it as %2F. With a folder /tmp/x the reference reads
        // %2Ftmp/x%2Fsecret.png, which decodes to /tmp/x/secret.png.
        for (const auto &[key, value] :
             {std::pair<std::string, std::string>{"__OUTNAME__", fs::path(m_outside.path()).filename().string()},
              {"__OUT__", m_outside.path().substr(1)}}) {
            // Searches from the start after each replacement until the key is gone, since the
            // climbing case holds its key twice. It ends because the value put in does not contain
            // the key.
            for (std::size_t at; (at = page.find(key)) != std::string::npos;)
                page.replace(at, key.size(), value);
        }
        pages += page;
    }
    m_source.write("refs.html", "<title>Refs</title>" + pages);
    const BuildReport report = build();
    EXPECT_EQ(report.documents, 2u) << joined(report.skipped);
    EXPECT_EQ(everything(m_library).find(kSecret), std::string::npos);
    // Looks for the shorter word so that the title of the outside page, Secret, is caught as well
    // once the index has put it in capitals.
    EXPECT_EQ(slurp(m_library + "/index/Dict.txt").find("SECRET"), std::string::npos);
    const std::string skipped = joined(report.skipped);
    EXPECT_NE(skipped.find(src("x.html") + ": a symbolic link that leads out"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find(src("etc") + ": a symbolic link that leads out"), std::string::npos) << skipped;
}

// Without a record of the folders already visited, a and b would give paths such as a/b/a/b
// without end, since both lead back to the source folder itself. The walk must know a folder by
// what it is and not by the path it was reached by.
TEST_F(HostileSource, linkLoopsVisitEachFolderOnceAndLinksInsideAreFollowed)
{
    m_source.write("sub/page.html", "<title>Sub</title><img src=\"../pics/p.png\">");
    m_source.write("pics/real.png", "PNG");
    // The target is relative to the link's own folder, so p.png stands for pics/real.png, inside
    // the source. The copy is expected under the link's name with the target's bytes, and it is
    // the one resource, as no page names real.png.
    fs::create_symlink("real.png", src("pics/p.png"));
    fs::create_symlink(".", src("a"));
    fs::create_symlink(".", src("b"));
    // Resolved from sub, the two dots are the source folder, so this loop starts one level down,
    // unlike a and b.
    fs::create_symlink("..", src("sub/up"));
    const BuildReport report = build();
    EXPECT_EQ(report.documents, 2u) << joined(report.skipped);
    EXPECT_EQ(report.resources, 1u);
    EXPECT_EQ(slurp(m_library + "/docs/pics/p.png"), "PNG");
    const std::string skipped = joined(report.skipped);
    for (const char *loop : {"a", "b", "sub/up"})
        EXPECT_NE(skipped.find(src(loop) + ": a folder taken in already"), std::string::npos) << loop << skipped;
}

TEST_F(HostileSource, specialFilesAndBadNamesAreSkippedAndReported)
{
    // Opening a FIFO for reading waits until something writes to it, so a build that opened this
    // page like any other would hang. The kind of file has to be known before its contents are
    // read.
    ASSERT_EQ(::mkfifo(src("fifo.html").c_str(), 0644), 0);
    // Reading the target would never come to an end. It is expected to be refused as a link that
    // leads out, before its size or kind matters.
    fs::create_symlink("/dev/zero", src("zero.html"));
    // Pairs each name with its reason. The catalog keeps one item on a line, separates its fields
    // with a bar and the folders of a path with a backslash, so each of these characters inside a
    // name would make the line read as something else.
    const struct {
        const char *name;
        const char *why;
    } names[] = {
        {"line\nfeed.html", "its name holds a control character"},
        {"carriage\rreturn.html", "its name holds a control character"},
        {"back\\slash.html", "its name holds \"\\\""},
        {"bar|name.html", "its path holds \"|\""},
    };
    for (const auto &n : names)
        m_source.write(n.name, "<title>bad</title>");
    // Here the fault lies in the folder's name. The folder is reported itself, and the good name
    // of the page inside does not bring it into the count of documents.
    m_source.write("folder\nname/page.html", "<title>bad</title>");
    const BuildReport report = build();
    EXPECT_EQ(report.documents, 1u);
    const std::string skipped = joined(report.skipped);
    EXPECT_NE(skipped.find(src("fifo.html") + ": not a regular file"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find(src("zero.html") + ": a symbolic link that leads out"), std::string::npos) << skipped;
    for (const auto &n : names) {
        std::string shown = src(n.name);
        // The report shows a line feed or a carriage return as a question mark, so the expected
        // path is changed the same way before the search.
        std::replace_if(
            shown.begin(), shown.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
        EXPECT_NE(skipped.find(shown + ": " + n.why), std::string::npos) << n.name << skipped;
    }
    EXPECT_NE(skipped.find(src("folder?name") + ": its name holds a control character"), std::string::npos);
    // One line per report: nothing breaks a line.
    EXPECT_EQ(std::count(skipped.begin(), skipped.end(), '\n'), static_cast<long>(report.skipped.size()));
    // The whole catalog is compared, so one item too many from the bad names would fail here. An
    // item holds its number, its parent's number, its kind, title and path; the root carries the
    // source folder's name and an empty path.
    EXPECT_EQ(slurp(m_library + "/index/Rub.txt"), "0|0|ai_Folder|" + fs::path(m_source.path()).filename().string() +
                                                       "|\r\n1|0|htm|Home|docs\\index.html\r\n");
}

TEST_F(HostileSource, oversizedPagesAndFilesAreSkippedWithTheLimit)
{
    m_source.write("big.html", "<title>Big</title><p>" + std::string(3000, 'x') + "</p><img src=\"big.png\">");
    m_source.write("big.png", std::string(3000, 'p'));
    BuildOptions options;
    // With a limit of 2048 bytes both files of 3000 and more are over it. The message counts in
    // whole megabytes, so this limit appears as 0 MB in the expected text.
    options.fileLimit = 2048;
    const BuildReport report = build(options);
    EXPECT_EQ(report.documents, 1u);
    const std::string skipped = joined(report.skipped);
    EXPECT_NE(skipped.find(src("big.html") + ": larger than 0 MB"), std::string::npos) << skipped;
}

// Makes a chain of 25 folders with names of 200 characters: with the slashes 25 × 201 = 5025
// characters, more than the 4096 that Linux takes for a path, while each single name stays below
// the limit of 255.
TEST_F(HostileSource, foldersTooDeepToOpenAreReported)
{
    std::string deep = m_source.path();
    const std::string part(200, 'd');
    int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 25; ++i) {
        // Each level is made and opened relative to the descriptor of the one above, because no
        // call taking the full path would succeed at the lower levels. Closing the parent after
        // the child is open keeps one descriptor in use.
        ASSERT_EQ(::mkdirat(fd, part.c_str(), 0755), 0);
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    const int page = ::openat(fd, "p.html", O_WRONLY | O_CREAT, 0644);
    ::close(page);
    ::close(fd);
    const BuildReport report = build();
    EXPECT_NE(joined(report.skipped).find("File name too long"), std::string::npos) << joined(report.skipped);
    // The test folder cannot be removed by path either: it goes with rm.
    EXPECT_EQ(std::system(("rm -rf '" + m_source.path() + "/" + part + "'").c_str()), 0);
}

// A picture the source can name but whose copy's path in a library with a long name is
// longer than the system takes: the build goes on and says why it left the picture out.
TEST_F(HostileSource, fileWhoseCopyPathIsTooLongIsSkippedWithTheSystemsReason)
{
    // The library's name of 250 characters fits the limit of 255 for one name, but with a suffix
    // such as .building-AAAAAA, 16 characters, it would be 266.
    std::string relative;
    // Nineteen levels of 201 characters with the slash make 3819, and pic.png brings it to 3826.
    // In the library the copy's path adds a slash, the name of 250 and /docs/, together 4083
    // before the output folder's own path is counted, so 13 characters more reach the limit of
    // 4096.
    for (int i = 0; i < 19; ++i)
        relative += std::string(200, static_cast<char>('a' + i)) + "/";
    relative += "pic.png";
    // Guards the other half of the setup: the picture must still be reachable by path in the
    // source, or the test would show a file that cannot be read instead of one that cannot be
    // copied.
    ASSERT_LT(m_source.path().size() + relative.size(), 4000u);
    m_source.write(relative, "PNG");
    m_source.write("refs.html", "<title>Refs</title><img src=\"" + relative + "\">");
    // Too long to take the work folder's suffix: the work folder gets a shorter name.
    const std::string library = m_out.path() + "/" + std::string(250, 'L');
    BuildOptions options;
    options.library = library;
    BuildReport report;
    ASSERT_NO_THROW(report = build(options));
    EXPECT_EQ(report.documents, 2u);
    EXPECT_EQ(report.resources, 0u);
    EXPECT_NE(joined(report.skipped).find(src(relative) + ": File name too long"), std::string::npos)
        << joined(report.skipped);
}

// One pair of places that a build must refuse. The message is a part of the expected error text,
// so each case also fixes for which reason the build is refused.
struct PlaceCase {
    const char *name;
    const char *source;  // relative to the test folder, trailing slash as typed
    const char *library; // relative to the test folder
    bool force;
    const char *message;
};

// Carries no state: each case makes its own root folder in the test, so a build that wrongly went
// ahead could not disturb the next case.
class LibraryPlaces : public ::testing::TestWithParam<PlaceCase>
{
};

// A refusal has to come before anything is written or removed, so after the expected error the
// files of the source and of both foreign folders are compared with what was put there.
TEST_P(LibraryPlaces, neverWriteIntoNorRemoveTheSourceOrForeignFolders)
{
    const PlaceCase &c = GetParam();
    test::TempLibrary root;
    root.write("a/site/index.html", "<title>Site</title>");
    root.write("a/other/keep.txt", "mine");
    root.write("plain/keep.txt", "mine");
    fs::create_symlink(root.path() + "/a/site", root.path() + "/alias");
    // A place that starts with a slash is used as it stands, which the case of the root folder
    // needs; the others are put below the test's own folder. The strings are joined by hand, so a
    // trailing slash reaches the builder as typed.
    const std::string source = c.source[0] == '/' ? c.source : root.path() + "/" + c.source;
    const std::string library = c.library[0] == '/' ? c.library : root.path() + "/" + c.library;
    BuildOptions options;
    options.source = source;
    options.library = library;
    options.force = c.force;
    try {
        BuildLibrary(options);
        // Records the failure without leaving the test, so the comparisons below still tell
        // whether the unexpected build harmed the files.
        ADD_FAILURE() << c.name << ": built";
    } catch (const BuildError &error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
    }
    EXPECT_EQ(slurp(root.path() + "/a/site/index.html"), "<title>Site</title>") << c.name;
    EXPECT_EQ(slurp(root.path() + "/a/other/keep.txt"), "mine") << c.name;
    EXPECT_EQ(slurp(root.path() + "/plain/keep.txt"), "mine") << c.name;
    EXPECT_FALSE(fs::exists(root.path() + "/a/site/lib")) << c.name;
}

// Where force is true, the case shows that it does not lift the rule: force replaces an earlier
// library, not the source, a folder holding it, or a folder of other files. The two cases through
// alias show that the places are compared after links are resolved.
INSTANTIATE_TEST_SUITE_P(
    Builder, LibraryPlaces,
    ::testing::Values(PlaceCase{"inside, trailing slash", "a/site/", "a/site/lib", false, "inside the source"},
                      PlaceCase{"the source itself", "a/site/", "a/site", true, "inside the source"},
                      PlaceCase{"the source's parent", "a/site", "a", true, "holds the source"},
                      PlaceCase{"the root folder", "a/site", "/", true, "holds the source"},
                      PlaceCase{"inside through a link", "alias", "a/site/lib", false, "inside the source"},
                      PlaceCase{"a link to the source", "a/site", "alias", true, "inside the source"},
                      PlaceCase{"a folder that is no library", "a/site", "plain", true, "not a library"},
                      PlaceCase{"not empty, no force", "a/site", "plain", false, "not empty"}),
    [](const ::testing::TestParamInfo<PlaceCase> &info) {
        // GoogleTest takes only letters, digits and underscores in the name of a case, so the rest
        // is replaced: "the source's parent" becomes the_source_s_parent. Two cases must not end
        // up with the same name.
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST_F(HostileSource, forceReplacesAPreviousLibraryAndATrailingSlashKeepsTheTitle)
{
    BuildOptions options;
    // The last component of a path that ends in a slash is empty, so a title taken from it
    // directly would be empty too. The catalog must still name the source folder.
    options.source = m_source.path() + "/";
    options.library = m_library;
    BuildLibrary(options);
    options.force = true;
    BuildLibrary(options);
    // The text 0|0|ai_Folder| has 14 characters; with the length of the folder's name added, the
    // cut takes in just the start of the root item up to its title.
    EXPECT_EQ(slurp(m_library + "/index/Rub.txt").substr(0, 14 + fs::path(m_source.path()).filename().string().size()),
              "0|0|ai_Folder|" + fs::path(m_source.path()).filename().string());
}

// Lists the names directly inside the folder that contain the work folder suffix, whether or not a
// build made them. The order is that of the directory, which is unspecified, so a caller that
// compares the list sorts it first.
std::vector<std::string> workFolders(const std::string &folder)
{
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".building-") != std::string::npos)
            found.push_back(entry.path().filename().string());
    }
    return found;
}

// Only folders a build made and marked as its own go as leftovers: a user's folders that
// merely look like them, and the work folder of a build still running, stay.
TEST_F(HostileSource, onlyMarkedLeftoversOfThisLibraryGo)
{
    // Makes a folder look like the remains of a build: the mark file names the library that the
    // build was for, which is how the leftovers of lib are told from those of other.
    const auto marked = [&](const std::string &folder, const std::string &library) {
        fs::create_directories(folder + "/docs");
        std::ofstream(folder + "/.lexarium-build") << "lexarium build of " << library << "\n";
    };
    marked(m_library + ".building-AAAAAA", "lib");
    marked(m_library + ".building-BBBBBB", "lib");
    marked(m_out.path() + "/other.building-CCCCCC", "other");
    marked(m_library + ".building-DDDDDD", "other"); // another library's
    fs::create_directories(m_library + ".building-backup/mine");
    fs::create_directories(m_library + ".building-2024q1");
    // A build still running holds its work folder locked.
    const int held = ::open((m_library + ".building-BBBBBB").c_str(), O_RDONLY | O_DIRECTORY);
    // A flock lock belongs to the open file description, so it also stands against a descriptor
    // that the build opens in this same process. It must be held until the folders have been
    // listed.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    build();
    auto left = workFolders(m_out.path());
    std::sort(left.begin(), left.end());
    // Of the six folders only AAAAAA goes: it is marked, names this library and is not locked. The
    // expected list is in byte order, with digits before capitals and capitals before small
    // letters.
    EXPECT_EQ(left, (std::vector<std::string>{"lib.building-2024q1", "lib.building-BBBBBB", "lib.building-DDDDDD",
                                              "lib.building-backup", "other.building-CCCCCC"}));
    // The mark belongs to the work folder and must be gone once the folder has become the library,
    // or a finished library would pass for a leftover.
    EXPECT_FALSE(fs::exists(m_library + "/.lexarium-build"));
    ::close(held);
}

// A build stopped at each step of putting the library in place (kill -9 in a child)
// leaves the old library or the new one, whole, never a part of either.
TEST_F(HostileSource, killedWhileReplacingLeavesAWholeLibrary)
{
    build();
    const std::string oldIndex = slurp(m_library + "/index/Dict.txt");
    // These are the names the builder hands to options.step, in the order it reaches them. The
    // library changes places between the second and the third.
    for (const char *stop : {"complete", "on disk", "swapped"}) {
        SCOPED_TRACE(stop);
        BuildOptions again;
        again.force = true;
        // Brings source and library back to the old state, as the round before may have left the
        // new library in place. In the first round there is nothing to remove, and that is not an
        // error.
        fs::remove(src("new.html"));
        build(again);
        ASSERT_EQ(slurp(m_library + "/index/Dict.txt"), oldIndex);
        m_source.write("new.html", "<title>New</title><p>fresh words</p>");
        const pid_t child = ::fork();
        if (child == 0) {
            BuildOptions options;
            options.force = true;
            // SIGKILL cannot be caught, so the child ends on the spot without destructors or
            // cleanup, as it would with a power cut for the program. The build runs in a child so
            // that the test itself survives.
            options.step = [stop](std::string_view step) {
                if (step == stop)
                    ::raise(SIGKILL);
            };
            try {
                build(options);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Also proves that the step was reached: a child whose build never reported this name
        // would run to its end and exit with 0.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const std::string index = slurp(m_library + "/index/Dict.txt");
        const bool isNew = index.find("FRESH") != std::string::npos;
        EXPECT_TRUE(isNew || index == oldIndex);
        // FRESH is in the new page only. A kill at "complete" or "on disk" must show the old index
        // byte for byte, and one at "swapped" the new one.
        EXPECT_EQ(isNew, std::string(stop) == "swapped");
        for (const char *file : {"index/Rub.txt", "index/Rub.info", "index.html", "Reclama/Reclama.txt"})
            EXPECT_TRUE(fs::is_regular_file(m_library + "/" + file)) << file;
        // The next build finishes the work: no leftover of its own stays.
        build(again);
        for (const std::string &name : workFolders(m_out.path()))
            EXPECT_FALSE(fs::exists(m_out.path() + "/" + name + "/.lexarium-build")) << name;
    }
}

// A library copied from a disc, read-only: --force puts the new library in its place and
// says where the old one, which it cannot remove, is left; nothing of either is lost.
TEST_F(HostileSource, forceOverAReadOnlyLibraryKeepsBothAndSaysWhere)
{
    build();
    m_source.write("new.html", "<title>New</title><p>fresh words</p>");
    // Hands both folders to the user id that the child takes on below, so that it can read the
    // source and write beside the library. The results are ignored because the calls fail when the
    // tests do not run as root.
    for (const std::string &folder : {m_out.path(), m_source.path()}) {
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            (void)!::chown(entry.path().c_str(), 65534, 65534);
        (void)!::chown(folder.c_str(), 65534, 65534);
    }
    // Removing a file needs write permission on the folder that holds it, so taking it from the
    // folders alone is enough to make the old library impossible to remove. The iterator leaves
    // out the top folder, which follows separately.
    for (const auto &entry : fs::recursive_directory_iterator(m_library)) {
        if (entry.is_directory())
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::remove);
    }
    fs::permissions(m_library, fs::perms::owner_write, fs::perm_options::remove);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The child has its own copy of memory, so its outcome comes back through the pipe. In it the
    // group is changed before the user, since without root's rights the group could no longer be
    // changed; exit status 3 says that the change failed.
    const pid_t child = ::fork();
    if (child == 0) {
        // As a user, for whom the permissions hold (the tests may run as root).
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        std::string result;
        try {
            BuildOptions options;
            options.force = true;
            const BuildReport report = build(options);
            result = "built\n" + joined(report.notes);
        } catch (const std::exception &error) {
            result = std::string("failed: ") + error.what();
        }
        (void)!::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    // Reads until the end of the pipe, which comes once no write end is open. The parent's own
    // write end had to be closed before this loop, or it would wait forever.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(result.starts_with("built\n")) << result;
    EXPECT_NE(slurp(m_library + "/index/Dict.txt").find("FRESH"), std::string::npos);
    const std::size_t at = result.find("it is left in ");
    ASSERT_NE(at, std::string::npos) << result;
    // The phrase "it is left in " has 14 characters; what follows it up to the end of the line is
    // the path of the old library.
    const std::string previous = result.substr(at + 14, result.find('\n', at) - at - 14);
    EXPECT_EQ(slurp(previous + "/index/Dict.txt").find("FRESH"), std::string::npos);
    // An index that could not be read would also contain no FRESH, so this shows that the old
    // library really lies there.
    EXPECT_TRUE(fs::is_regular_file(previous + "/index.html"));
    // Gives the write permission back on all folders below the output folder, the old library's
    // included, so that they can be removed after the test.
    for (const auto &entry : fs::recursive_directory_iterator(m_out.path())) {
        if (entry.is_directory())
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
}

// Interrupted while the new library is written to the disk (slow media): the old library
// stays, and the work folder goes.
TEST_F(HostileSource, buildInterruptedWhileWritingToTheDiskKeepsTheOldLibrary)
{
    build();
    const std::string oldIndex = slurp(m_library + "/index/Dict.txt");
    m_source.write("new.html", "<title>New</title><p>fresh words</p>");
    std::atomic<bool> cancel{false};
    BuildOptions options;
    options.force = true;
    options.cancel = &cancel;
    // Sets the flag at the last step before the exchange. The build has to look at it once more
    // after this step, or the new library would take the old one's place in spite of the
    // interruption.
    options.step = [&cancel](std::string_view step) {
        if (step == "on disk")
            cancel = true;
    };
    try {
        build(options);
        ADD_FAILURE() << "the build went on";
    } catch (const BuildError &error) {
        EXPECT_STREQ(error.what(), "interrupted");
    }
    EXPECT_EQ(slurp(m_library + "/index/Dict.txt"), oldIndex);
    EXPECT_TRUE(workFolders(m_out.path()).empty());
}

TEST_F(HostileSource, interruptedBuildLeavesNoWorkFolder)
{
    // Three thousand pages make it likely that the build is still at work when the signal comes 30
    // milliseconds after the start. The test does not depend on it: a build that finished first is
    // accepted as well.
    for (int i = 0; i < 3000; ++i)
        m_source.write("p/" + std::to_string(i) + ".html",
                       "<title>T</title><p>word" + std::to_string(i) + " more words</p>");
    for (const int signal : {SIGINT, SIGTERM}) {
        const pid_t child = ::fork();
        // Runs the real program, so that its own handling of the signals is tested and not the
        // test's. The option --force is needed because the first round may have left a library;
        // status 127 means that the program could not be started.
        if (child == 0) {
            ::execl((std::string(LEXARIUM_BIN_DIR) + "/lexarium-cli").c_str(), "lexarium-cli", "build",
                    m_source.path().c_str(), m_library.c_str(), "--force", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::usleep(30000);
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Death by the signal and a normal end with status 0 are both right. A build that reports
        // an error for any other reason fails here.
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(workFolders(m_out.path()).empty());
        // Either the whole library or none of it.
        if (fs::exists(m_library)) {
            EXPECT_TRUE(fs::exists(m_library + "/Reclama/Reclama.txt"));
        }
    }
}

// A page or a picture replaced by a link out of the source after the walk found it (a
// second process at work in the folder) is neither copied nor indexed: each file is opened
// once, below the source folder.
TEST_F(HostileSource, filesTurnedIntoLinksOutDuringTheBuildAreNotTaken)
{
    m_source.write("page.html", "<title>Page</title><p>harmless</p>");
    m_source.write("other.html", "<title>Other</title><img src=\"pic.png\">");
    m_source.write("pic.png", "PNG");
    BuildOptions options;
    // The hook runs inside the build, which puts the exchange at a known point: the page after the
    // walk has listed it, and the picture after the pages that name it were read. A second process
    // could hit these moments only by luck.
    options.step = [&](std::string_view step) {
        const auto swap = [&](const std::string &name, const std::string &target) {
            fs::remove(src(name));
            fs::create_symlink(m_outside.path() + "/" + target, src(name));
        };
        if (step == "scanned")
            swap("page.html", "page.html");
        if (step == "pages read")
            swap("pic.png", "secret.png");
    };
    const BuildReport report = build(options);
    EXPECT_EQ(everything(m_library).find(kSecret), std::string::npos);
    EXPECT_EQ(slurp(m_library + "/index/Dict.txt").find("SECRET"), std::string::npos);
    const std::string skipped = joined(report.skipped);
    EXPECT_NE(skipped.find(src("page.html") + ": a symbolic link that leads out"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find(src("pic.png") + ": a symbolic link that leads out"), std::string::npos) << skipped;
}

// A page whose title is megabytes long goes into the catalog with a title a reader can take.
TEST_F(HostileSource, aHugeTitleIsCutForTheCatalog)
{
    // 5 << 20 is 5,242,880 letters. The two checks below bracket the cut: at least 4096 letters of
    // the title must remain, while the whole catalog stays under 8192 bytes.
    m_source.write("huge.html", "<title>" + std::string(5 << 20, 'T') + "</title><p>text</p>");
    const BuildReport report = build();
    EXPECT_EQ(report.documents, 2u);
    const std::string catalog = slurp(m_library + "/index/Rub.txt");
    EXPECT_LT(catalog.size(), 8192u);
    EXPECT_NE(catalog.find(std::string(4096, 'T')), std::string::npos);
}

// A section whose every page is skipped (here: names outside code page 1251) is left out of
// the catalog and the home page, not listed empty under a title of question marks.
TEST_F(HostileSource, sectionsWithEveryPageSkippedAreLeftOut)
{
    m_source.write("日本/日本.html", "<title>Japan</title><p>words</p>");
    // A section inside a section, so leaving out the inner one must also leave the outer one with
    // nothing to show. Only index.html counts as a document.
    m_source.write("日本/深い/語.html", "<title>Deep</title><p>words</p>");
    const BuildReport report = build();
    EXPECT_EQ(report.documents, 1u);
    EXPECT_EQ(report.sections, 0u);
    const std::string catalog = slurp(m_library + "/index/Rub.txt");
    EXPECT_EQ(catalog.find("ai_Folder|?"), std::string::npos) << catalog;
    // Two lines are the root and the home page.
    EXPECT_EQ(std::count(catalog.begin(), catalog.end(), '\n'), 2) << catalog;
    EXPECT_TRUE(CheckLibrary(m_library).empty());
}

// A sparse picture of 200 MB (a hole with a few bytes at each end) is copied sparse: the
// library takes the blocks the source takes, not 200 MB of zeros.
TEST_F(HostileSource, sparseFilesAreCopiedSparse)
{
    m_source.write("refs.html", "<title>Refs</title><img src=\"big.png\">");
    {
        // The stream lives in its own block so that it is closed, and its last bytes written,
        // before the build reads the file.
        std::ofstream picture(src("big.png"), std::ios::binary);
        picture << "PNG";
        // Seeking past the end and writing there leaves a hole: the file is 209,715,203 bytes
        // long, that is 200 << 20 plus the three bytes of END, while few blocks are in use.
        picture.seekp(200 << 20);
        picture << "END";
    }
    const BuildReport report = build();
    EXPECT_EQ(report.resources, 1u);
    const std::string copy = m_library + "/docs/big.png";
    EXPECT_EQ(fs::file_size(copy), fs::file_size(src("big.png")));
    struct stat st = {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    // The size alone would be the same for a copy full of zeros, so the blocks in use are
    // measured; st_blocks counts them in units of 512 bytes on Linux. The bytes read at the end
    // then show that the hole kept its length.
    EXPECT_LT(st.st_blocks * 512, 4 << 20);
    std::ifstream in(copy, std::ios::binary);
    in.seekg((200 << 20));
    std::string end(3, ' ');
    in.read(end.data(), 3);
    EXPECT_EQ(end, "END");
}

// Style sheets that import each other very deep, or themselves through links that name
// the source folder again: each sheet is read once and the build ends at once.
TEST_F(HostileSource, deepAndCyclicStyleSheetImportsEndQuickly)
{
    // Long enough that following the imports by one call inside another could use up the stack.
    // Each sheet names the next, and the last one names a file that does not exist.
    constexpr int kChain = 60000;
    for (int i = 0; i < kChain; ++i)
        m_source.write("chain/s" + std::to_string(i) + ".css", "@import \"s" + std::to_string(i + 1) + ".css\";");
    fs::create_symlink(".", src("here"));
    fs::create_symlink(".", src("there"));
    // Each import names this same sheet through another link, so told apart by path there would be
    // two spellings after one step, four after two, and so on. Its picture must still be copied.
    m_source.write("loop.css", "@import \"here/loop.css\"; @import \"there/loop.css\"; b{background:url(p.png)}");
    m_source.write("p.png", "PNG");
    m_source.write("refs.html", "<title>Refs</title><link rel=stylesheet href=\"chain/s0.css\">"
                                "<link rel=stylesheet href=\"loop.css\">");
    const BuildReport report = build();
    EXPECT_EQ(report.documents, 2u);
    EXPECT_TRUE(fs::exists(m_library + "/docs/chain/s0.css"));
    EXPECT_TRUE(fs::exists(m_library + "/docs/p.png"));
    // The chain has 60,000 sheets, so a small count shows that it was cut at the depth that the
    // report names.
    EXPECT_LT(report.resources, 100u);
    EXPECT_NE(joined(report.skipped).find("imported more than 32 deep"), std::string::npos);
}

// Where the system refuses threads (a process limit), build and check do their work on the
// calling thread: the same library, the same report, no work folder left behind.
TEST_F(HostileSource, buildAndCheckWorkWhenTheSystemRefusesThreads)
{
    for (int i = 0; i < 40; ++i)
        m_source.write("p" + std::to_string(i) + ".html",
                       "<title>T" + std::to_string(i) + "</title><p>word" + std::to_string(i) + "</p>");
    // Made by the test process, without the limit, as the measure for the library the child makes.
    // Both come from the same source folder, so their catalogs carry the same title.
    const std::string expected = m_out.path() + "/expected";
    BuildOptions options;
    options.library = expected;
    build(options);
    for (const std::string &folder : {m_out.path(), m_source.path()}) {
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            (void)!::chown(entry.path().c_str(), 65534, 65534);
        (void)!::chown(folder.c_str(), 65534, 65534);
    }
    const pid_t child = ::fork();
    // The exit status tells the parent what happened: 3 when user or limit could not be set, 4
    // when threads still start, 5 when the checker finds a problem, 6 when the build throws, and 0
    // when all is well.
    if (child == 0) {
        // A user's limit binds a user, not root.
        const rlimit none{0, 0};
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::setrlimit(RLIMIT_NPROC, &none) != 0)
            ::_exit(3);
        try {
            // Tries the limit before relying on it. When the system refuses a thread the
            // constructor throws std::system_error, and the test goes on from the empty handler.
            std::thread([] {}).join();
            ::_exit(4); // the limit does not hold here
        } catch (const std::system_error &) {
        }
        try {
            build();
            ::_exit(CheckLibrary(m_library).empty() ? 0 : 5);
        } catch (...) {
            ::_exit(6);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 4)
        GTEST_SKIP() << "threads are not refused here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(m_library + "/index/Dict.txt"), slurp(expected + "/index/Dict.txt"));
    EXPECT_EQ(slurp(m_library + "/index/Rub.txt"), slurp(expected + "/index/Rub.txt"));
    EXPECT_TRUE(workFolders(m_out.path()).empty());
}

// Both inputs are long enough to exhaust the stack of a scanner that calls itself for each
// character or each opening. A url without its closing parenthesis gives no reference, even
// 100,000 times over.
TEST(StyleSheet, longAndRepeatedUrlsAreScannedWithoutRecursion)
{
    const std::string longUrl = "a{background:url(" + std::string(400000, 'A') + ")}";
    EXPECT_EQ(StyleSheetReferences(longUrl), std::vector<std::string>{std::string(400000, 'A')});
    std::string repeated;
    for (int i = 0; i < 100000; ++i)
        repeated += "url(";
    EXPECT_TRUE(StyleSheetReferences(repeated).empty());
    // The references come in the order of the text, from both forms of import and from a url in
    // capitals, with spaces and quotes around the name removed.
    EXPECT_EQ(StyleSheetReferences("@import \"a.css\"; b{src:URL( 'c.woff' )} @import url(d.css);"),
              (std::vector<std::string>{"a.css", "c.woff", "d.css"}));
}

} // namespace
} // namespace lexarium::publish
