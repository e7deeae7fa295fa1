#include "page_text.h"

#include "row_details.h"

#include "data/file_bytes.h"
#include "data/library_folder.h"
#include "publish/publishing.h"

namespace lexarium::search {

bool PageHoldsPhrase(SearchContext &ctx, std::int32_t item, const std::vector<std::string> &words)
{
    if (item < 0 || item >= ctx.catalog.RubCount() || !ctx.catalog.items().IsDocumentItem(item))
        return false;
    const auto path = ctx.session.folder().Resolve(ctx.catalog.GetRubItem(item).Path);
    if (!path)
        return false;
    data::FileBytes page;
    int error = 0;
    if (!page.read(*path, error, RowDetails::kLargestPage))
        return false;
    // The page parser is loaded the first time a phrase is looked for.
    return publish::Publishing().holdsPhrase(page.view(), words);
}

} // namespace lexarium::search
