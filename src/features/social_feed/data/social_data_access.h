#pragma once
// What the social side's data-access classes share: the backend client they
// work on and the signed-in user, read afresh at every call.

#include "platform/supabase/supabase_client.h"

#include <QString>

#include <optional>

class SocialDataAccess {
public:
    // The id of the current session's user; none when signed out or when
    // the backend client was never opened. Reads only local state.
    std::optional<QString> currentUserId() const;
    // A session with a user exists.
    bool isAuthenticated() const { return currentUserId().has_value(); }

protected:
    // Over the process-wide client, looked up at each call.
    SocialDataAccess() = default;
    explicit SocialDataAccess(supa::SupabaseClient& client) : m_client(&client) {}

    // The backend client; throws supa::SupabaseException when the
    // process-wide client was never opened, so callers take their own
    // error path.
    supa::SupabaseClient& client() const;
    // currentUserId(), or base::AppException "User not authenticated".
    QString requireUserId() const;

private:
    supa::SupabaseClient* m_client = nullptr;
};
