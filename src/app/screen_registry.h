#pragma once
// The composition root's list of screens: installs every feature module's
// screen builders into the ScreenDirectory, replacing the placeholders.
// Called once by main before the root view is built; tests that need the
// real screens behind the directory call it too.

void installScreens();
