#include "app/ui/startup_sequence.h"

#include <QApplication>

#include "app/database/database_setup.h"
#include "app/database/session.h"
#include "app/services/auth_service.h"
#include "app/services/company_service.h"
#include "app/services/numbering_service.h"
#include "app/services/place_of_supply.h"
#include "app/ui/dialogs/login_dialog.h"
#include "app/ui/dialogs/setup_wizard.h"
#include "app/ui/prompts.h"
#include "app/ui/windows/main_window.h"
#include "app/utils/logger.h"
#include "app/utils/private_files.h"

namespace orv {

void reopen_books_after_restore(Session& session) {
    session.close();
    init_db();
    fill_places_of_supply_on_open();
    mark_stored_numbers_on_open();
    make_books_private();
}

int StartupSequence::run() {
    if (!CompanyService(session_).get_first_active_company()) {
        ORV_LOG_INFO("Fresh database detected. Launching First-Run Setup Wizard...");
        SetupWizard wizard(session_);
        if (wizard.exec() != QDialog::Accepted) {
            ORV_LOG_INFO("Setup wizard was cancelled by user. Exiting application.");
            return 0;
        }
    }

    for (;;) {
        LoginDialog login(session_);
        if (login.exec() != QDialog::Accepted) {
            ORV_LOG_INFO("User cancelled login. Exiting application.");
            return 0;
        }
        if (!login.authenticated_user || !login.session_token) return 0;
        const User user = *login.authenticated_user;
        const QString token = *login.session_token;

        const auto company = CompanyService(session_).get_first_active_company();
        if (!company) {
            AuthService(session_).logout(token);
            prompts().critical(nullptr, QStringLiteral("Fatal Error"),
                               QStringLiteral("No active company found. Please run setup wizard."));
            return 1;
        }
        const auto financial_year = CompanyService(session_).opening_financial_year(company->id);
        if (!financial_year) {
            AuthService(session_).logout(token);
            prompts().critical(nullptr, QStringLiteral("Fatal Error"),
                               QStringLiteral("No financial year configured for active company."));
            return 1;
        }

        MainWindow window(session_, user, *company, *financial_year, token, registry_);
        window.show();
        const int exit_code = QApplication::exec();
        if (window.books_replaced()) {
            reopen_books_after_restore(session_);
            continue;
        }
        if (window.logged_out()) {
            ORV_LOG_INFO("User '{}' logged out.", user.username);
            continue;
        }
        ORV_LOG_INFO("Application closed with exit code {}.", exit_code);
        return exit_code;
    }
}

}  // namespace orv
