/*
 * Holds nine install messages in six language columns and picks one text for a language code.
 * GetLanguageIndex maps a code to its column by a whole-code comparison that folds only ASCII
 * capitals. GetLocalizedText uses just two columns: the Japanese text when the code is "ja" and
 * that entry is non-empty, and English otherwise. The French, Italian, German and Spanish columns
 * stay in the table but are never returned by GetLocalizedText. Callers pick a message by its row
 * number, so the row order is part of the interface.
 */
#include "Source/basecomp/LocalizedMessages.h"

// The Italian column repeats the English text but for row 7; row 8 is English
// in every column.
const WCHAR* const LocalizedMessages[LocalizedMessageRows][LocalizedLanguageColumns] = {
    {
        u"Unknown INF file type -- installation will not continue.",
        u"Type de fichier INF inconnu -- installation interrompue",
        u"Unknown INF file type -- installation will not continue.",
        u"Unbekannter INF-Dateityp -- die Installation wird nicht fortgesetzt",
        u"Tipo de archivo INF desconocido. La instalación no continuará.",
        u"不明なINFファイル タイプです -- インストールを続行できません",
    },
    {
        u"The OS is not supported.\r\n",
        u"Le système d'exploitation n'est pas pris en charge\r\n",
        u"The OS is not supported.\r\n",
        u"Das Betriebssystem wird nicht unterstützt\r\n",
        u"El sistema operativo no es compatible.\r\n",
        u"このOSはサポートされていません。\r\n",
    },
    {
        u"There is not enough disk space to install this component.\r\n",
        u"Espace disque insuffisant pour l'installation du composant.\r\n",
        u"There is not enough disk space to install this component.\r\n",
        u"Für die Installation dieser Komponente steht nicht genügend freier Festplattenspeicherplatz zur Verfügung.\r\n",
        u"No dispone de suficiente espacio en el disco para instalar este componente.\r\n",
        u"このコンポーネントをインストールするために必要なディスク容量がありません。\r\n",
    },
    {
        u"The component is marked for removal upon the next reboot.  Install can not continue.\r\n",
        u"Le composant sera supprimé au prochain démarrage.  L'installation ne peut pas continuer.\r\n",
        u"The component is marked for removal upon the next reboot.  Install can not continue.\r\n",
        u"Die markierte Komponente wird beim nächsten Neustart des Systems entfernt.  Die Installation kann nicht fortgesetzt werden.\r\n",
        u"El componente está marcado para eliminarlo la próxima vez que reinicie.  La instalación no puede continuar.\r\n",
        u"このコンポーネントは次回のリブート時に削除されるようにマークされています。インストールを続行できません。\r\n",
    },
    {
        u"No supported devices were specified.",
        u"Aucun périphérique pris en charge n'a été spécifié",
        u"No supported devices were specified.",
        u"Es wurden keine unterstützten Treiber angegeben",
        u"No se especificó ningún dispositivo compatible.",
        u"サポートされているデバイスが指定されていません。",
    },
    {
        u"An error occurred during installation.",
        u"Erreur lors de l'installation",
        u"An error occurred during installation.",
        u"Während der Installation ist ein Fehler aufgetreten",
        u"Se produjo un error durante la instalación.",
        u"インストール中にエラーが発生しました。",
    },
    {
        u"No devices were found to install.",
        u"Pas de périphérique à installer",
        u"No devices were found to install.",
        u"Es wurden keine zu installierenden Geräte gefunden",
        u"No se encontró ningún dispositivo para instalar.",
        u"インストールするデバイスが見つかりませんでした。",
    },
    {
        u"Installation failed on at least one device.  One of the devices may have been deleted through Device Manager and a reboot may be necessary to complete the driver installation for this device.",
        u"L'installation a échoué sur un périphérique au moins. Il se peut que l'un des périphériques ait été supprimé via le Gestionnaire de périphériques et qu'un réamorçage soit nécessaire pour achever l'installation du pilote de ce périphérique.",
        u"Installazione non riuscita su almeno un dispositivo. Uno dei dispositivi potrebbe essere stato eliminato da Gestione periferiche e potrebbe essere necessario riavviare il computer per completare l'installazione del driver per questo dispositivo.",
        u"Die Installation auf mindestens einem Gerät ist fehlgeschlagen. Vielleicht wurde ein Gerät im Geräte-Manager gelöscht, und der Computer muß zur vollständigen Installation des Treibers für dieses Gerät neu gestartet werden.",
        u"La instalación ha fallado en un dispositivo como mínimo.  Quizá uno de los dispositivos se ha eliminado mediante el Administrador de dispositivos y es necesario volver a arrancar para finalizar la instalación del controlador de este dispositivo.",
        u"1つ以上のデバイスでインストールが失敗しました。デバイスのうちの1つがデバイス マネージャによって削除された可能性があり、このデバイスのドライバのインストールを完了するには、再起動が必要な場合があります。",
    },
    {
        u"An error occurred during the ShellExecute command.",
        u"An error occurred during the ShellExecute command.",
        u"An error occurred during the ShellExecute command.",
        u"An error occurred during the ShellExecute command.",
        u"An error occurred during the ShellExecute command.",
        u"An error occurred during the ShellExecute command.",
    },
};

namespace {

// Only A to Z are folded; every other character, including accented and non-ASCII letters, passes
// unchanged.
char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The code must be lowercase, since only the language side is folded.
bool isCode(const WCHAR* language, const char16_t* code) {
    size_t i = 0;
    for (; code[i] != 0; ++i) {
        // A language shorter than the code fails here on its terminator, so the loop never reads
        // past the language's end.
        if (lowerAscii(language[i]) != code[i]) {
            return false;
        }
    }
    // The language must end exactly where the code does: "EN" matches "en", but "en-US" and "e" do
    // not.
    return language[i] == 0;
}

} // namespace

size_t GetLanguageIndex(const WCHAR* language) {
    // Same order as the table's columns, so the position found is the column index.
    static const char16_t* const codes[LocalizedLanguageColumns] = {u"en", u"fr", u"it", u"de", u"es", u"ja"};
    // No language selects English, column 0.
    if (language == nullptr) {
        return 0;
    }
    for (size_t column = 0; column < LocalizedLanguageColumns; ++column) {
        if (isCode(language, codes[column])) {
            return column;
        }
    }
    // Unlisted codes such as "pt" fall back to English.
    return 0;
}

const WCHAR* GetLocalizedText(size_t row, const WCHAR* language) {
    // A row past the table gives an empty string instead of reading beyond it; with nine rows, row
    // 9 returns "".
    if (row >= LocalizedMessageRows) {
        return u"";
    }
    // Column 5 is Japanese.
    const WCHAR* japanese = LocalizedMessages[row][5];
    // For example "JA" gives index 5 and the Japanese text, while "fr" gives index 1 and falls
    // through to English.
    if (GetLanguageIndex(language) == 5 && japanese[0] != 0) {
        return japanese;
    }
    return LocalizedMessages[row][0];
}
