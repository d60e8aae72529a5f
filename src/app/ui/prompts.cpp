#include "app/ui/prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

namespace orv {
namespace {

class DialogPrompts : public Prompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override {
        show(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        show(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
    }
    void critical(QWidget* parent, const QString& title, const QString& text) override {
        show(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
    }
    bool question(QWidget* parent, const QString& title, const QString& text) override {
        return show(parent, QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    QString save_file_name(QWidget* parent, const QString& caption, const QString& default_name,
                           const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, caption, default_name, filter);
    }
    QString open_file_name(QWidget* parent, const QString& caption,
                           const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    }
    QString choose_folder(QWidget* parent, const QString& caption, const QString& start) override {
        return QFileDialog::getExistingDirectory(parent, caption, start);
    }
    bool open_url(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool print_setup(QWidget* parent, QPrinter& printer) override {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    void rich_information(QWidget* parent, const QString& title, const QString& html) override {
        QMessageBox box(QMessageBox::Information, title, html, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::RichText);
        box.exec();
    }

private:
    static int show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text, QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, title, text, buttons, parent);
        box.setTextFormat(Qt::PlainText);
        return box.exec();
    }
};

std::shared_ptr<Prompts>& instance() {
    static std::shared_ptr<Prompts> p = std::make_shared<DialogPrompts>();
    return p;
}

}  // namespace

QString Prompts::choose_folder(QWidget*, const QString&, const QString&) {
    return {};
}

bool Prompts::open_url(const QUrl&) {
    return false;
}

bool Prompts::print_setup(QWidget*, QPrinter&) {
    return false;
}

Prompts& Prompts::get() {
    return *instance();
}

void Prompts::set(std::shared_ptr<Prompts> prompts) {
    instance() = prompts ? std::move(prompts) : std::make_shared<DialogPrompts>();
}

}  // namespace orv
