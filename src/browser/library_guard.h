#pragma once

#include "data/library_folder.h"

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace lexarium::browser {

// Keeps library pages inside their library: no request of a page, its frames, pictures,
// style sheets, scripts or fetches reaches a local file outside the library folder.
class LibraryGuard final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    LibraryGuard(data::LibraryFolder folder, QObject *parent);

    // Whether a file: URL names a file inside the library; other URLs are not local files.
    bool allows(const QUrl &url) const;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    const data::LibraryFolder m_folder;
};

} // namespace lexarium::browser
