#pragma once
// Reads the signed-in student's onboarding choices from `student_profiles`.

#include "core/models/student_profile.h"

#include <QCoroTask>

#include <optional>

class StudentProfileService {
public:
    // The signed-in user's profile; none when signed out (no request is
    // sent), when the user has no row, or when the read fails (printed as
    // "Error fetching student profile: <error>"). Never throws.
    static QCoro::Task<std::optional<StudentProfile>> getMyProfile();
};
