/*
 * Keeps the messages as UTF-8 literals and hands them out as code page 1251 strings. Each is
 * converted on its first call and then kept, so the returned references stay valid until the
 * program ends.
 */
#include "texts.h"

#include "data/codepage.h"

namespace lexarium::search {

namespace {

// A text that cannot be converted becomes an empty string instead of an error.
std::string cp1251(const char *utf8) { return data::Utf8ToCp1251(utf8).value_or(std::string()); }

} // namespace

const std::string &FoundDocumentsText()
{
    // The trailing space is needed: callers append the count directly.
    static const std::string text = cp1251("Найдено документов: ");
    return text;
}

const std::string &FoundSectionsText()
{
    static const std::string text = cp1251("Найдено разделов: ");
    return text;
}

const std::string &NoSuchWordText()
{
    static const std::string text = cp1251("Нет такого слова");
    return text;
}

const std::string &NoDocumentAnswersText()
{
    static const std::string text = cp1251("Ни один документ не отвечает запросу");
    return text;
}

const std::string &NoSectionsText()
{
    static const std::string text = cp1251("Разделы не найдены");
    return text;
}

const std::string &OpenQuoteText()
{
    static const std::string text =
        cp1251("В запросе не закрыта кавычка: слова фразы берутся в двойные кавычки с обеих сторон");
    return text;
}

} // namespace lexarium::search
