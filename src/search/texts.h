#pragma once

#include <string>

// The system's own texts, as code page 1251 bytes.
namespace lexarium::search {

const std::string &FoundDocumentsText();
const std::string &FoundSectionsText();
const std::string &NoSuchWordText();
// A logical query whose words are all in the index, with no document that answers it.
const std::string &NoDocumentAnswersText();
const std::string &NoSectionsText();
// A logical query with a phrase whose closing quote is missing.
const std::string &OpenQuoteText();

} // namespace lexarium::search
