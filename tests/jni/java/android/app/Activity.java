package android.app;

import android.content.ActivityNotFoundException;
import android.content.Intent;

// A stand-in activity that keeps what the last share sheet was given, as
// static fields the test reads back through the bridge.
public class Activity {
    public static int started;
    public static String chooserAction;
    public static String chooserTitle;
    public static String sharedAction;
    public static String sharedType;
    public static String sharedSubject;
    public static String sharedText;
    // The next startActivity throws, as a phone with no app to share to does.
    public static boolean refuseNext;

    public void startActivity(Intent intent) {
        if (refuseNext) {
            refuseNext = false;
            throw new ActivityNotFoundException("No Activity found to handle " + intent.getAction());
        }
        ++started;
        chooserAction = intent.getAction();
        chooserTitle = String.valueOf(intent.getExtra(Intent.EXTRA_TITLE));
        Intent shared = (Intent) intent.getExtra(Intent.EXTRA_INTENT);
        sharedAction = shared.getAction();
        sharedType = shared.getType();
        sharedSubject = (String) shared.getExtra(Intent.EXTRA_SUBJECT);
        sharedText = (String) shared.getExtra(Intent.EXTRA_TEXT);
    }
}
