#pragma once

#include "shell/CTextExport.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

// The File menu's text export and import: the current spectrum set written to a text file, and a
// spectrum or result text file read into the data folder.
class CTextFileCommands {
public:
    // The import dialog's filters, in list order.
    enum class ImportKind { SpectraTxt, SpectraSpc, Results, Methods, Parameters };

    // Asks for a file; an empty path stands for Cancel. Tests replace the dialogs with their own.
    using SaveChooser = std::function<std::filesystem::path(const std::filesystem::path& suggested)>;
    using OpenChooser = std::function<std::filesystem::path(ImportKind& kind)>;
    static void SetChoosers(SaveChooser save, OpenChooser open);

    // Writes the current spectrum set; false with the reason when it cannot be read or written.
    static bool ExportSpectra(const std::filesystem::path& path, std::string& error);
    // Reads a spectrum text as a whole into the current spectrum set, titled after the file (at most
    // 31 characters), and tells the other programs. Nothing changes on a refused file.
    static std::optional<CTextExport::Failure> ImportSpectra(const std::filesystem::path& path);

    // The commands: dialogs, then the work, then a message on failure.
    static void RunExport(QWidget* parent);
    static void RunImport(QWidget* parent);

    static std::string CurrentTitle();
};
