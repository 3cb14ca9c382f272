/*
 * Builds the filter lists and patterns for the wizard's file dialogs and wraps the interface's
 * file chooser in open and save dialogs. The base constructor fills the shared request with the
 * title, the filters and a start folder and name taken from the full initial path. Each show sets
 * the save flag, then asks wiz_ui::instance().choose_file, and treats an empty returned name as no
 * choice. The save dialog also adds its extension to the chosen name.
 */
#include "GUI2/g_f_dlg.h"

#include "TK/tk_except.h"
#include "TK/tk_utils.h"
#include "platform/plat_files.h"
#include "platform/plat_shell.h"

wiz_filter wiz_pdf_filter() { return {{"PDF Files (.pdf)", "*.pdf"}, {"All Files (*.*)", "*.*"}}; }

wiz_filter wiz_xls_filter() { return {{"MS Excel Documents (.xls)", "*.xls"}, {"All Files (*.*)", "*.*"}}; }

wiz_filter wiz_profile_filter(const std::string& ext, int assert_line) {
    // Only a 3- or 4-character extension passes; any other length throws, carrying the caller's
    // line.
    if (ext.size() < 3 || ext.size() > 4) throw tk_mail_assertion("g_finish", assert_line);
    return {{"Profile Files (." + ext + ")", "*." + ext}, {"All Files (*.*)", "*.*"}};
}

std::string wiz_dialog_pattern(const std::string& pattern) {
    // "*.pdf" gives "*.pdf;*.PDF", while a pattern without letters, such as "*", is returned
    // unchanged.
    if (pattern == "*.*") return "*";
    std::string upper = pattern, lower = pattern;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (upper == lower) return pattern;
    return lower + ";" + upper;
}

file_dialog::file_dialog(const wiz_filter& filter, const std::string& title, const std::string& initial_path) {
    request_.title = title;
    request_.filters = filter;
    // An empty field starts in the user's documents with an empty name (the
    // program's own folder holds nothing of the user's).
    std::string drive, folder, name, ext;
    plat_split_path(tk_full_path(initial_path.empty() ? plat_documents_folder() + "/" : initial_path), drive, folder,
                    name, ext);
    request_.folder = drive + folder;
    // The split-off extension is not put back, so the start name has none.
    request_.name = name;
}

file_dialog::~file_dialog() = default;

bool open_file_dialog::show() {
    request_.save = false;
    // No name is no choice: an empty path would name the current folder.
    return wiz_ui::instance().choose_file(request_, file_name_) && !file_name_.empty();
}

save_file_dialog::save_file_dialog(const wiz_filter& filter, const std::string& title,
                                   const std::string& initial_path, const char* ext)
    : file_dialog(filter, title, initial_path) {
    if (!ext) throw tk_mail_assertion("g_f_dlg", 95);
    ext_ = ext;
    // "xls" becomes ".xls", and an empty extension becomes ".".
    if (ext_.empty() || ext_[0] != '.') ext_ = "." + ext_;
}

bool save_file_dialog::show() {
    request_.save = true;
    if (!wiz_ui::instance().choose_file(request_, file_name_) || file_name_.empty()) return false;
    file_name_ = wiz_add_extension(file_name_, ext_);
    return true;
}

std::string wiz_add_extension(const std::string& path, const std::string& ext) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the part after the last slash is searched: "/d/report" gives "/d/report.xls", while
    // "/d/book.xls" stays as it is.
    if (name.find(ext) != std::string::npos) return path;
    return path + ext;
}
