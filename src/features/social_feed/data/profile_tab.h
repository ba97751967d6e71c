#pragma once
// The tabs of the social profile, in order: the member's posts (the first
// shown) and courses.

#include <QString>

enum class ProfileTab { posts, courses };

// "ProfileTab.posts", "ProfileTab.courses".
inline QString profileTabText(ProfileTab tab) {
    return tab == ProfileTab::posts ? QStringLiteral("ProfileTab.posts") : QStringLiteral("ProfileTab.courses");
}
