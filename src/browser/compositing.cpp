#include "compositing.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <unistd.h>

namespace lexarium::browser {

namespace {

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

bool softwareGlAsked()
{
    const char *value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    return value && *value && std::strcmp(value, "0") != 0;
}

} // namespace

bool HasRenderNode(const std::filesystem::path &driFolder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(driFolder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

Compositing::Compositing()
{
    // The user's own choice of Qt Quick's renderer or of Qt's GL stands.
    const bool usersChoice = isSet("QT_QUICK_BACKEND") || isSet("QMLSCENE_DEVICE") || isSet("QT_XCB_GL_INTEGRATION");
    m_software = !usersChoice && (softwareGlAsked() || !HasRenderNode("/dev/dri"));
    if (!m_software) {
        // Qt WebEngine's pages are GL textures that every window's context must share.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return;
    }
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    // Qt WebEngine makes a GL context at start-up whatever draws afterwards; with no GL
    // integration that context is not made, and Mesa and LLVM are not loaded.
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
}

void Compositing::applicationMade()
{
    if (m_software)
        ::unsetenv("QT_XCB_GL_INTEGRATION");
}

} // namespace lexarium::browser
