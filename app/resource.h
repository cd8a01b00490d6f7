// Resource and command ids of the program.
#pragma once
#include "platform/core/wintypes.h"

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT ID_APP_OPEN = 313;
constexpr UINT ID_APP_STOP = 314;
constexpr UINT ID_APP_SAVE = 315;
constexpr UINT ID_APP_LOG = 317;
constexpr UINT ID_APP_HELP = 322;
constexpr UINT ID_APP_ABOUT_BOX = 323;

constexpr UINT ID_VIEW_APPLOOK_WIN_2000 = 210;
constexpr UINT ID_VIEW_APPLOOK_OFF_XP = 211;
constexpr UINT ID_VIEW_APPLOOK_WIN_XP = 212;
constexpr UINT ID_VIEW_APPLOOK_OFF_2003 = 213;
constexpr UINT ID_VIEW_APPLOOK_VS_2005 = 214;
constexpr UINT ID_VIEW_APPLOOK_OFF_2007_BLUE = 215;
constexpr UINT ID_VIEW_APPLOOK_OFF_2007_BLACK = 216;
constexpr UINT ID_VIEW_APPLOOK_OFF_2007_SILVER = 217;
constexpr UINT ID_VIEW_APPLOOK_OFF_2007_AQUA = 218;
constexpr UINT ID_VIEW_CAPTION_BAR = 221;

constexpr UINT ID_STATUSBAR_PANE1 = 120;
constexpr UINT IDS_STATUS_PANE1 = 122;

constexpr UINT ID_VIEW_FILEVIEW = 311;
constexpr UINT ID_VIEW_OUTPUTWND = 324;
constexpr UINT IDC_OBJECT_TREE = 310;
constexpr UINT IDC_LOG_LIST = 332;
constexpr UINT IDC_CONTENT_PANE = 333;
constexpr UINT IDC_PROGRESS = 337;
constexpr UINT IDC_SQL_TEXT = 340;
constexpr UINT IDC_RECORD_GRID = 345;

constexpr UINT IDD_FILE_SETTINGS = 351;
constexpr UINT IDD_ABOUTBOX = 352;

// File-settings dialog controls.
constexpr UINT IDC_CHK_SYSTEM_TABLES = 1000;
constexpr UINT IDC_CHK_DELETED_RECORDS = 1001;
constexpr UINT IDC_BTN_BROWSE = 1002;
constexpr UINT IDC_BTN_SYSTEM_TABLES_HELP = 1003;
constexpr UINT IDC_BTN_MODE_HELP = 1010;
constexpr UINT IDC_CB_RECOVERY_MODE = 1024;
constexpr UINT IDC_EDIT_FILE_PATH = 1025;
constexpr UINT IDC_CB_FILE_VERSION = 1026;
constexpr UINT IDC_BTN_VERSION_HELP = 1027;
constexpr UINT IDC_BTN_DELETED_RECORDS_HELP = 1028;

// About dialog controls.
constexpr UINT IDC_LNK_WEBSITE = 1002;
constexpr UINT IDC_LNK_SUPPORT_MAIL = 1003;
constexpr UINT IDC_LNK_SALES_MAIL = 1010;
constexpr UINT IDC_STC_RIGHTS = 1026;
constexpr UINT IDC_STC_PRODUCT_TITLE = 1027;

// Resource pictures (Qt resource paths of the images drawn for the program).
#define RES_PANEL_IMAGES ":/res/panel16.png"       // bitmap 113
#define RES_RIBBON_SMALL ":/res/ribbon16.png"      // bitmap 115
#define RES_RIBBON_LARGE ":/res/ribbon32.png"      // bitmap 345
#define RES_MAIN_BUTTON ":/res/main_button.png"    // image 316
#define RES_SPLASH ":/res/splash.png"              // bitmap 347
#define RES_TREE_IMAGES ":/res/tree_items.png"     // bitmap 355
#define RES_HELP_BUTTON ":/res/help16.png"         // image 356
#define RES_ABOUT_BANNER ":/res/about_banner.png"  // bitmap 357
#define RES_LOG_ICON ":/res/log_pane.png"          // icons 165/166
#define RES_APP_ICON ":/res/app_icon.png"

// Texts of the program.
#define PRODUCT_TITLE u"Velmora Brisquel v5.0"
