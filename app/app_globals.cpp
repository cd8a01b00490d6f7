// The process's static objects, in the order they must be built (and, in
// reverse, destroyed): the settings dialog, the single-instance guard, the
// application object.
#include "app/file_settings_dlg.h"
#include "app/velmora_app.h"

CVelmoraFileSettingsDlg g_dlgFileSettings;
CSingleInstanceMutex g_singleInstanceMutex(SINGLE_INSTANCE_MUTEX_NAME);
CVelmoraDrelkinApp theApp;
