#pragma once

#include <memory>

#include <QString>

class QPrinter;
class QUrl;
class QWidget;

namespace orv {

// Every message box and file dialog of the interface goes through here, so that
// tests (and headless runs) can answer them. Texts are always shown as plain
// text: record data in a message never turns into markup.
class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // Empty when cancelled.
    virtual QString save_file_name(QWidget* parent, const QString& caption,
                                   const QString& default_name, const QString& filter) = 0;
    virtual QString open_file_name(QWidget* parent, const QString& caption,
                                   const QString& filter) = 0;
    // A folder, starting at `start`; empty when cancelled. (The defaults here
    // answer as a cancel would, so a stand-in that leaves them out never
    // waits on a real dialog.)
    virtual QString choose_folder(QWidget* parent, const QString& caption, const QString& start);
    // Opens a file or address with the system's viewer; false when it could not.
    virtual bool open_url(const QUrl& url);
    // The system print dialog for `printer`; true when the user chose to print.
    virtual bool print_setup(QWidget* parent, QPrinter& printer);
    // An information box whose text is rich text the caller has built, with
    // every stored text in it escaped. By default the markup goes to
    // information() as it is (what a fake records).
    virtual void rich_information(QWidget* parent, const QString& title, const QString& html) {
        information(parent, title, html);
    }

    // The process-wide instance (real dialogs until replaced).
    static Prompts& get();
    // Installs `prompts`; an empty pointer restores the real dialogs.
    static void set(std::shared_ptr<Prompts> prompts);
};

inline Prompts& prompts() {
    return Prompts::get();
}

}  // namespace orv
