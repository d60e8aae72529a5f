#pragma once

#include "app/services/drive_credentials.h"
#include "app/services/google_oauth_flow.h"

namespace orv {

// The Drive sign-in as the program runs it: the browser is opened through
// Prompts::open_url on the interface thread, whichever thread the sign-in runs
// on. From a worker thread the opening waits for the interface thread, which
// must therefore keep its event loop running (never wait on the worker).
DriveAuthorizer make_app_drive_authorizer(GoogleOAuthFlowOptions options = {});

}  // namespace orv
