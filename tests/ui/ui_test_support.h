#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QPrinter>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "app/ui/prompts.h"

namespace orv::test {

// Answers every message box and file dialog of the interface, and remembers them.
class FakePrompts : public Prompts {
public:
    struct Shown {
        QString kind;
        QString title;
        QString text;
    };

    void information(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"information", title, text});
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"warning", title, text});
    }
    void critical(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"critical", title, text});
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"question", title, text});
        return answer_yes;
    }
    QString save_file_name(QWidget*, const QString& caption, const QString& default_name,
                           const QString& filter) override {
        shown.push_back({"save", caption, default_name + " | " + filter});
        return save_path;
    }
    QString open_file_name(QWidget*, const QString& caption, const QString&) override {
        shown.push_back({"open", caption, QString()});
        return open_path;
    }
    QString choose_folder(QWidget*, const QString& caption, const QString& start) override {
        shown.push_back({"folder", caption, start});
        return folder_path;
    }
    bool open_url(const QUrl& url) override {
        opened.push_back(url);
        return open_succeeds;
    }
    // Accepts the print dialog when `print_path` is set, sending the pages to
    // that PDF file instead of a printer.
    bool print_setup(QWidget*, QPrinter& printer) override {
        shown.push_back({"print", printer.docName(), QString()});
        if (print_path.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(print_path);
        return true;
    }

    QString last_text() const { return shown.empty() ? QString() : shown.back().text; }
    QString last_title() const { return shown.empty() ? QString() : shown.back().title; }

    std::vector<Shown> shown;
    bool answer_yes = true;
    QString save_path;
    QString open_path;
    QString folder_path;
    QString print_path;
    std::vector<QUrl> opened;
    bool open_succeeds = true;
};

// Installs a FakePrompts for the scope.
class PromptsScope {
public:
    PromptsScope() : prompts(std::make_shared<FakePrompts>()) { Prompts::set(prompts); }
    ~PromptsScope() { Prompts::set(nullptr); }
    FakePrompts* operator->() const { return prompts.get(); }
    std::shared_ptr<FakePrompts> prompts;
};

// Runs `act` on the next modal window of type T once it is up (from inside its
// event loop); each call handles one window.
template <class T>
void when_modal(std::function<void(T*)> act) {
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

}  // namespace orv::test
