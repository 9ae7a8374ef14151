#include "run/exporter.hpp"

#include "record/text.hpp"

#include <algorithm>
#include <system_error>

namespace adif2trovak {

std::filesystem::path outputFolder(const std::filesystem::path& appFolder, Layout layout) {
    return appFolder / "www" / (layout == Layout::Log1 ? "log1" : "log2");
}

std::filesystem::path resolveInputPath(const std::filesystem::path& appFolder,
                                       std::string_view NomeFile) {
    std::string name = systemTextToUtf8(NomeFile);
    std::replace(name.begin(), name.end(), '\\', '/');
    // Plain concatenation, as the name was typed: a leading separator stays below the folder.
    // The name is joined as UTF-8 text, which becomes a path without loss on every system.
    std::filesystem::path exact = utf8Path(pathUtf8(appFolder) + "/" + name);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, error)) || name.empty()) {
        return exact;
    }
    // The window upper-cases what is typed: find each component ignoring ASCII letter case.
    std::string resolved = pathUtf8(appFolder);
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string component = name.substr(start, end - start);
        std::string chosen = component;
        if (!component.empty() && component != "." && component != ".." &&
            !std::filesystem::exists(
                std::filesystem::symlink_status(utf8Path(resolved + "/" + component), error))) {
            const std::string wanted = upperCopy(component);
            for (const std::string& candidate : folderEntries(utf8Path(resolved))) {
                if (upperCopy(candidate) == wanted) {
                    chosen = candidate;
                    break;
                }
            }
        }
        resolved += "/" + chosen;
        start = end + 1;
    }
    return utf8Path(resolved);
}

bool FileExists(FileSystem& fileSystem, const std::filesystem::path& filename) {
    return fileSystem.openRead(filename) != nullptr;
}

namespace {
void prepareOutputFolder(FileSystem& fileSystem, const std::filesystem::path& appFolder,
                         Layout layout) {
    // An existing folder stays; every failure here shows later, when a bucket file cannot
    // be opened.
    fileSystem.createFolder(appFolder / "www");
    const auto folder = outputFolder(appFolder, layout);
    fileSystem.createFolder(folder);
    fileSystem.deleteTxtFiles(folder);
}
} // namespace

void controllo_path1(FileSystem& fileSystem, const std::filesystem::path& appFolder) {
    prepareOutputFolder(fileSystem, appFolder, Layout::Log1);
}

void controllo_path2(FileSystem& fileSystem, const std::filesystem::path& appFolder) {
    prepareOutputFolder(fileSystem, appFolder, Layout::Log2);
}

Exporter::Exporter(std::filesystem::path appFolder, FrontEnd& frontEnd, FileSystem& fileSystem,
                   std::size_t readBlockBytes)
    : m_appFolder(std::move(appFolder)), m_frontEnd(frontEnd), m_fileSystem(fileSystem),
      m_readBlockBytes(std::max<std::size_t>(readBlockBytes, 1)) {}

ExportReport Exporter::exportCommand(Layout layout) {
    NomeFile = m_frontEnd.fileNameText();
    const bool nameUsable = NomeFile.find('\0') == std::string::npos;
    return exportPath(nameUsable ? resolveInputPath(m_appFolder, NomeFile) : m_appFolder, layout);
}

ExportReport Exporter::exportFile(const std::filesystem::path& adifFile, Layout layout) {
    NomeFile = adifFile.string();
    return exportPath(adifFile, layout);
}

ExportReport Exporter::exportPath(const std::filesystem::path& path, Layout layout) {
    // A NUL cannot stand in a path: such a name names no file.
    if (NomeFile.find('\0') != std::string::npos || !FileExists(m_fileSystem, path)) {
        m_frontEnd.showMessage("ADIF FILE NAME ERROR", MB_OK, std::nullopt);
        return {};
    }
    CallDXC = layout;
    if (layout == Layout::Log1) {
        controllo_path1(m_fileSystem, m_appFolder);
    } else {
        controllo_path2(m_fileSystem, m_appFolder);
    }
    return letturaADIF(path);
}

ExportReport Exporter::letturaADIF(const std::filesystem::path& path) {
    ModuliLettura(m_record);
    ConversionRun run(m_fileSystem, m_frontEnd, outputFolder(m_appFolder, CallDXC), m_record,
                      CallDXC);
    return run.run(path, m_readBlockBytes);
}

} // namespace adif2trovak
