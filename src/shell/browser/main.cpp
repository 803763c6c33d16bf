// vellor-browser: the in-app browser window of the desktop. It shows one web page under a top
// bar carrying the display options, and reports its page events on stdout, one line each, in
// the format of platform/browser/DesktopBrowserProtocol.h ("loaded URL", "error URL TEXT",
// "closed", "back"). The application starts it for each page and reads those lines.
//
//     vellor-browser --back-text="Back in Game" --bar-color=#C0C0C0 --text-color=#FFFFFF
//                    -- https://promo.example/page
//
// The bar's back button closes the window ("closed"). Escape is the device's back key: it
// reports "back" and, unless --custom-back is given, closes the window as well. Only http and
// https pages are shown, the first one as any the page later navigates to.
//
// With --parent-window=XID the window stands over the application's window (transient for
// it, centred on it). Its title is the page's title. A bar text colour that would be hard to
// read on the bar is replaced by black or white.
//
// Exit status: 0 after the window closed, 2 for a bad command line, 3 without a display.
#include "platform/browser/DesktopBrowserProtocol.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int DEFAULT_WIDTH = 480;
constexpr int DEFAULT_HEIGHT = 800;
constexpr const char* DEFAULT_BACK_TEXT = "Back";
constexpr const char* DEFAULT_BAR_COLOR = "#C0C0C0";
constexpr const char* DEFAULT_TEXT_COLOR = "#000000";

struct BrowserWindow {
    platform::BrowserWindowRequest request;
    GtkWidget* window = nullptr;
    GtkWidget* title = nullptr;
    WebKitWebView* view = nullptr;
    bool loadFailed = false;     // the load under way has reported its error already
    bool errorPageNext = false;  // the next load is WebKit's page about that error
    bool inErrorPage = false;    // the load under way is that page
    bool closed = false;
    GdkWindow* parent = nullptr;  // the application's window, held while we stand over it
};

void Say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

bool IsWebAddress(std::string_view uri) {
    return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0;
}

// A page WebKit would not load (a blocked port): reported as a failed load at once, with
// the reason, and a short note shown in its place (as an error page, not a loaded page).
bool RefuseBlockedPort(BrowserWindow& w, const std::string& uri) {
    std::optional<int> port = platform::BlockedPortOf(uri);
    if (!port) return false;
    const std::string why = "port " + std::to_string(*port) + " is blocked for web pages (it belongs to another kind of service)";
    Say(platform::LoadErrorLine(uri, why));
    w.loadFailed = true;
    w.errorPageNext = true;
    std::string note = "<html><body><p>This page cannot be shown: " + why + ".</p></body></html>";
    webkit_web_view_load_alternate_html(w.view, note.c_str(), "about:blank", nullptr);
    return true;
}

// Ends the window once, telling the application first.
void CloseWindow(BrowserWindow& w) {
    if (w.closed) return;
    w.closed = true;
    Say(platform::ClosedLine());
    gtk_main_quit();
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& w = *static_cast<BrowserWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        // WebKit shows a failed page's error page as a load of its own, right after.
        w.inErrorPage = w.errorPageNext;
        w.errorPageNext = false;
        if (!w.inErrorPage) w.loadFailed = false;
    }
    if (event != WEBKIT_LOAD_FINISHED || w.loadFailed || w.inErrorPage) return;
    const char* uri = webkit_web_view_get_uri(view);
    // WebKit ends a load it refused on an empty page without a word: that is no page loaded.
    if (!uri || std::string_view(uri) == "about:blank") {
        Say(platform::LoadErrorLine(w.request.url, "the page was not loaded"));
        return;
    }
    Say(platform::LoadedLine(uri ? uri : w.request.url));
    if (w.request.options.displayUrlAsPageTitle && w.title && uri) gtk_label_set_text(GTK_LABEL(w.title), uri);
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto& w = *static_cast<BrowserWindow*>(data);
    // A load given up for the next one is no failure of the page.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    w.loadFailed = true;
    w.errorPageNext = true;
    Say(platform::LoadErrorLine(uri ? uri : w.request.url, error && error->message ? error->message : "load failed"));
    return FALSE;  // WebKit shows its error page
}

// Keeps the window on the web: navigations elsewhere (file:, custom schemes) are ignored,
// pages that ask for a new window open here.
gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto& w = *static_cast<BrowserWindow*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    std::string_view address = uri ? uri : "";
    bool web = IsWebAddress(address);
    // Frames inside a page may be blank documents of its own making.
    bool blank = address == "about:blank" || address == "about:srcdoc";
    if (!web && !blank) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (web && platform::BlockedPortOf(address)) {
        webkit_policy_decision_ignore(decision);
        RefuseBlockedPort(w, std::string(address));
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_uri(view, uri);
        return TRUE;
    }
    return FALSE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto& w = *static_cast<BrowserWindow*>(data);
    if (key->keyval != GDK_KEY_Escape) return FALSE;
    Say(platform::BackLine());
    if (!w.request.options.customBackButtonBehaviour) CloseWindow(w);
    return TRUE;
}

void OnTitleChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto& w = *static_cast<BrowserWindow*>(data);
    const char* title = webkit_web_view_get_title(view);
    gtk_window_set_title(GTK_WINDOW(w.window),
                         platform::BrowserWindowTitle(title ? title : "", w.request.options.pageTitle.value_or("")).c_str());
}

// Over the application's window, centred on it and within its screen's work area. Nothing
// changes where the application's window is not an X11 window this display knows.
void StandOver(BrowserWindow& w, unsigned long parentId, int& width, int& height) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_widget_get_display(w.window);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    gdk_x11_display_error_trap_push(display);
    w.parent = gdk_x11_window_foreign_new_for_display(display, static_cast<::Window>(parentId));
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!w.parent) return;
    gtk_widget_realize(w.window);
    gdk_window_set_transient_for(gtk_widget_get_window(w.window), w.parent);
    GdkRectangle frame, area;
    gdk_window_get_frame_extents(w.parent, &frame);
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(display, w.parent), &area);
    width = std::min(width, area.width * 9 / 10);
    height = std::min(height, area.height * 9 / 10);
    int x = frame.x + (frame.width - width) / 2, y = frame.y + (frame.height - height) / 2;
    x = std::clamp(x, area.x, std::max(area.x, area.x + area.width - width));
    y = std::clamp(y, area.y, std::max(area.y, area.y + area.height - height));
    gtk_window_move(GTK_WINDOW(w.window), x, y);
#else
    (void)w, (void)parentId, (void)width, (void)height;
#endif
}

void OnBackClicked(GtkButton*, gpointer data) { CloseWindow(*static_cast<BrowserWindow*>(data)); }

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    CloseWindow(*static_cast<BrowserWindow*>(data));
    return TRUE;  // gtk_main_quit ends us; no need to destroy first
}

// Colours are checked as #RRGGBB by the command line parser, so they can stand in the sheet.
void Style(const platform::BrowserDisplayOptions& o, GtkWidget* bar) {
    std::string bg = o.barBackgroundColor.value_or(DEFAULT_BAR_COLOR);
    std::string authored = o.textColor.value_or(DEFAULT_TEXT_COLOR);
    std::string fg = platform::ReadableBarTextColor(bg, authored);
    if (fg != authored)
        std::fprintf(stderr, "vellor-browser: the bar's text colour %s is hard to read on %s; %s is used\n",
                     authored.c_str(), bg.c_str(), fg.c_str());
    std::string css = "#vellor-bar { background: " + bg + "; padding: 4px; }\n"
                      "#vellor-bar label, #vellor-bar button, #vellor-bar button label { color: " + fg +
                      "; background: none; border: none; box-shadow: none; text-shadow: none; }\n";
    if (o.titleFontSize) css += "#vellor-title { font-size: " + std::to_string(*o.titleFontSize) + "px; }\n";
    if (o.backButtonFontSize) css += "#vellor-back label { font-size: " + std::to_string(*o.backButtonFontSize) + "px; }\n";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(bar), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

GtkWidget* MakeBar(BrowserWindow& w) {
    const platform::BrowserDisplayOptions& o = w.request.options;
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_name(bar, "vellor-bar");
    GtkWidget* back = gtk_button_new_with_label(o.backButtonText.value_or(DEFAULT_BACK_TEXT).c_str());
    gtk_widget_set_name(back, "vellor-back");
    gtk_button_set_relief(GTK_BUTTON(back), GTK_RELIEF_NONE);
    if (o.backButtonLeftRightMargin) {
        gtk_widget_set_margin_start(back, *o.backButtonLeftRightMargin);
        gtk_widget_set_margin_end(back, *o.backButtonLeftRightMargin);
    }
    g_signal_connect(back, "clicked", G_CALLBACK(OnBackClicked), &w);
    gtk_box_pack_start(GTK_BOX(bar), back, FALSE, FALSE, 0);

    std::string titleText = o.pageTitle.value_or(o.displayUrlAsPageTitle ? w.request.url : std::string());
    w.title = gtk_label_new(titleText.c_str());  // plain text, never markup
    gtk_widget_set_name(w.title, "vellor-title");
    gtk_label_set_ellipsize(GTK_LABEL(w.title), PANGO_ELLIPSIZE_END);
    if (o.titleLeftRightPadding) {
        gtk_widget_set_margin_start(w.title, *o.titleLeftRightPadding);
        gtk_widget_set_margin_end(w.title, *o.titleLeftRightPadding);
    }
    gtk_box_set_center_widget(GTK_BOX(bar), w.title);
    Style(o, bar);
    return bar;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto request = platform::ParseBrowserCommandLine(args, &error);
    if (!request) {
        std::fprintf(stderr, "vellor-browser: %s\n", error.c_str());
        return 2;
    }
    if (!IsWebAddress(request->url)) {
        Say(platform::LoadErrorLine(request->url, "only http and https addresses are opened"));
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        Say(platform::LoadErrorLine(request->url, "no display to show the browser window on"));
        return 3;
    }

    BrowserWindow w;
    w.request = std::move(*request);
    const platform::BrowserDisplayOptions& o = w.request.options;

    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w.window), platform::BrowserWindowTitle("", o.pageTitle.value_or("")).c_str());
    int width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT;
    if (o.stickToLandscape) std::swap(width, height);
    if (w.request.parentWindow) StandOver(w, *w.request.parentWindow, width, height);
    if (!w.parent) gtk_window_set_position(GTK_WINDOW(w.window), GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(GTK_WINDOW(w.window), width, height);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (!o.hideTopBar) gtk_box_pack_start(GTK_BOX(column), MakeBar(w), FALSE, FALSE, 0);

    w.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebKitSettings* settings = webkit_web_view_get_settings(w.view);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    if (o.browserBackgroundColor) {
        GdkRGBA colour;
        if (gdk_rgba_parse(&colour, o.browserBackgroundColor->c_str())) webkit_web_view_set_background_color(w.view, &colour);
    }
    g_signal_connect(w.view, "load-changed", G_CALLBACK(OnLoadChanged), &w);
    g_signal_connect(w.view, "load-failed", G_CALLBACK(OnLoadFailed), &w);
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(OnDecidePolicy), &w);
    g_signal_connect(w.view, "notify::title", G_CALLBACK(OnTitleChanged), &w);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(w.view), TRUE, TRUE, 0);

    gtk_container_add(GTK_CONTAINER(w.window), column);
    g_signal_connect(w.window, "key-press-event", G_CALLBACK(OnKey), &w);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(OnDelete), &w);
    gtk_widget_show_all(w.window);
    gtk_widget_grab_focus(GTK_WIDGET(w.view));

    if (!RefuseBlockedPort(w, w.request.url)) webkit_web_view_load_uri(w.view, w.request.url.c_str());
    gtk_main();
    if (!w.closed) Say(platform::ClosedLine());
    if (w.parent) g_object_unref(w.parent);
    return 0;
}
