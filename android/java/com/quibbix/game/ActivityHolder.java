package com.quibbix.game;

import android.app.Activity;

// Where the native bridge leaves the activity on screen when it starts, so
// that the share sheet's calls find it by name like any other static field.
public final class ActivityHolder {
    public static Activity currentActivity;

    private ActivityHolder() {}
}
