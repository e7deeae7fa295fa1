/*
 * Builds the library's own pages as strings in memory and returns them, writing nothing to disk.
 * The home page comes from a recursive walk of the source tree: for each child a caller's function
 * tells whether it is shown, under what title and at what address, and one shared budget limits
 * the entries across all levels. A library that is a single site gets a redirect page instead,
 * with the same style. The advert notices come with a list file that names them. Library titles
 * are escaped before they enter the markup.
 */
#include "home_pages.h"

#include "html_page.h"

namespace lexarium::publish {

namespace {

// Put into the head of both the home page and the redirect page, so neither needs a style sheet
// file beside it. The notices have a style of their own.
const char *const kPageStyle =
    "body{font:15px/1.5 'DejaVu Sans',sans-serif;margin:24px 32px;color:#1d2433;}"
    "h1{color:#1d3461;font-size:24px;margin:0 0 4px;}p.lead{color:#555;margin:0 0 16px;}"
    "ul{list-style:none;padding-left:18px;margin:2px 0;}li.section>span{font-weight:bold;color:#1d3461;}"
    "a{color:#2456a4;text-decoration:none;}a:hover{text-decoration:underline;}";

std::string htmlEscape(const std::string &text)
{
    std::string out;
    AppendEscaped(out, text);
    return out;
}

std::string urlOf(const std::filesystem::path &relative)
{
    // generic_string puts "/" between folders on every platform, where the native form on Windows
    // would have "\".
    return data::PercentEncoded(relative.generic_string(), "/");
}

// The entries listed so far, against the most the page lists.
struct Listing {
    // Counts down over the whole tree, not per folder: one Listing is passed by reference through
    // every level of writeTree.
    std::size_t left = kMostHomeEntries;
    bool cut = false; // entries were left out for want of room
};

void writeTree(const SourceNode &folder, const EntryOf &entryOf, std::string &html, Listing &listing)
{
    html += "<ul>";
    for (const SourceNode &child : folder.children) {
        // With one place left a document still fits, but a section ends this folder's list, since
        // its heading would take the last place and stand empty. This is tested before entryOf is
        // asked, so a section shown as one link needs two places as well.
        const bool section = child.section;
        // A section is begun only with room for one of its entries.
        if (listing.left < (section ? 2U : 1U)) {
            listing.cut = true;
            break;
        }
        const std::optional<ShownEntry> found = entryOf(child);
        if (!found)
            continue; // skipped
        // Sections and documents cost one each, and skipped children nothing. A section is paid
        // for before its children are walked, so they see what is really left.
        --listing.left;
        const std::string title = htmlEscape(found->title);
        if (section && !found->whole) {
            html += "<li class=\"section\"><span>" + title + "</span>";
            writeTree(child, entryOf, html, listing);
            html += "</li>";
        } else {
            html += "<li><a href=\"" + urlOf(found->page) + "\">" + title + "</a></li>";
        }
    }
    html += "</ul>";
}

} // namespace

std::string RussianCount(std::size_t count, const char *one, const char *few, const char *many)
{
    const std::size_t tens = count % 100;
    const std::size_t units = count % 10;
    // The teens are tested first because they break the rule of the last digit: 111 has tens 11
    // and takes `many`, though its units are 1. Otherwise 21 takes `one`, 22 takes `few`, and 25
    // or 30 takes `many`.
    const char *noun = tens >= 11 && tens <= 14 ? many : units == 1 ? one : units >= 2 && units <= 4 ? few : many;
    return std::to_string(count) + " " + noun;
}

std::string HomePage(const LibrarySummary &summary, const SourceNode &root, const EntryOf &entryOf)
{
    const std::string title = htmlEscape(summary.title);
    // The top section is not in summary.sections, hence the + 1. The noun follows "в", so its few
    // and many forms are the same word.
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title><style>" +
                       kPageStyle + "</style></head><body><h1>" + title + "</h1><p class=\"lead\">" +
                       RussianCount(summary.documents, "документ", "документа", "документов") + " в " +
                       RussianCount(summary.sections + 1, "разделе", "разделах", "разделах") + "</p>";
    Listing listing;
    writeTree(root, entryOf, html, listing);
    // Known only after writeTree has returned, so the line about the rest stands below the lists.
    if (listing.cut) {
        html += "<p class=\"lead\">Здесь " +
                RussianCount(kMostHomeEntries, "первая запись", "первые записи", "первых записей") +
                " каталога; остальные — в рубрикаторе, и их находит поиск.</p>";
    }
    html += "</body></html>\n";
    return html;
}

std::string FrontPageRedirect(const LibrarySummary &summary, const std::filesystem::path &page)
{
    const std::string title = htmlEscape(summary.title);
    const std::string url = urlOf(page);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0; url=" + url +
           "\"><title>" + title + "</title><style>" + kPageStyle + "</style></head><body><h1>" + title +
           "</h1><p class=\"lead\"><a href=\"" + url + "\">" + title + "</a></p></body></html>\n";
}

std::vector<std::pair<std::string, std::string>> AdvertFiles(const LibrarySummary &summary)
{
    const std::string style = "body{margin:0;font:13px 'DejaVu Sans',sans-serif;background:#1d3461;color:#fff;}"
                              "div{padding:10px 16px;}b{font-size:17px;display:block;margin-bottom:4px;}";
    // Each row is a heading and a text, both put into the page as they stand. The title is
    // therefore escaped here, and the literal text carries its own &amp;.
    const std::string notices[][2] = {
        {htmlEscape(summary.title),
         "Библиотека в Лексарии: " + RussianCount(summary.documents, "документ", "документа", "документов") + ", " +
             RussianCount(summary.words, "слово", "слова", "слов") + " в указателе."},
        {"Поиск", "Ищите в названиях, в разделах и в тексте: точно, по маске и логически (&amp; | \\)."}};
    std::vector<std::pair<std::string, std::string>> files;
    std::string list;
    for (int i = 0; i < 2; ++i) {
        const std::string name = "r" + std::to_string(i + 1) + ".htm";
        files.emplace_back(name, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + notices[i][0] +
                                     "</title><style>" + style + "</style></head><body><div><b>" + notices[i][0] +
                                     "</b>" + notices[i][1] + "</div></body></html>\n");
        // The list names each notice with its folder, while the returned file names are bare.
        list += "Reclama\\" + name + "\r\n";
    }
    // The reader never draws the last line of the list: the first notice closes it again,
    // so that both notices are drawn alike.
    list += "Reclama\\r1.htm\r\n";
    files.emplace_back("Reclama.txt", list);
    return files;
}

} // namespace lexarium::publish
