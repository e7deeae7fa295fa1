/*
 * Refuses page requests for local files outside the library folder; the browser's navigation check
 * asks the same allows().
 */
#include "library_guard.h"

namespace lexarium::browser {

LibraryGuard::LibraryGuard(data::LibraryFolder folder, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_folder(std::move(folder))
{
}

bool LibraryGuard::allows(const QUrl &url) const
{
    if (!url.isLocalFile())
        return url.scheme() != QLatin1String("file"); // file://host/... is no file of ours
    const QByteArray path = url.toLocalFile().toUtf8();
    return m_folder.Contains(std::string(path.constData(), static_cast<std::size_t>(path.size())));
}

void LibraryGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!allows(info.requestUrl()))
        info.block(true);
}

} // namespace lexarium::browser
