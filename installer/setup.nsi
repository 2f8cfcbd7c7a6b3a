; Interactive front end of the Windows Installer package: the user picks the
; features (each with its description and installed size) and, on a first
; installation, the folder; then msiexec installs the package with them
; (ADDLOCAL, INSTALLDIR). The package itself holds no dialogs (wixl makes
; none), so this is where an interactive installation chooses.
;
; The package is kept in ProgramData\Corvantix\Setup and installed from
; there: Windows Installer records where a package was installed from, and
; a repair or an added feature reads the files from that place again, so it
; must outlive this program's temporary folder. The package's removal
; deletes it; a successful installation deletes the packages of older
; versions there (the upgrade removed their products).
;
; Built by scripts/package: makensis -DVERSION=1.2.3 -DVERSION4=1.2.3.0
;   -DARCH=x86|x64 -DMSI=.. -DOUTFILE=.. -DICON=.. -DSIZE_CORE=KiB
;   -DSIZE_UPSSERVICE=KiB -DSIZE_SHUTDOWNCLIENT=KiB -DSIZE_CONFIGURATOR=KiB
; Silently: setup.exe /S [/D=folder] installs every feature.
!if "${ARCH}" == "x64"
Target amd64-unicode
!else
Unicode true
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin
Name "Corvantix ${VERSION}"
Caption "Corvantix ${VERSION} (${ARCH}) Setup"
OutFile "${OUTFILE}"
BrandingText "Corvantix ${VERSION}"
ShowInstDetails nevershow
!if "${ARCH}" == "x64"
InstallDir "$PROGRAMFILES64\Corvantix"
!else
InstallDir "$PROGRAMFILES\Corvantix"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define MUI_ICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "Choose the features of Corvantix to install on this computer. The monitoring service goes on the computer the UPS is connected to; the shutdown client on every computer it protects."
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderWhenInstalled
!define MUI_DIRECTORYPAGE_TEXT_TOP "Corvantix will be installed in this folder. Its settings, schedule lists and logs are kept there too."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Corvantix"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Corvantix"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Corvantix ${VERSION} setup (${ARCH})"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "Corvantix-${VERSION}-${ARCH}-setup.exe"

Var features
Var installed ; the install directory of an installed suite, else empty
Var source    ; where the package is kept
!define PACKAGE "Corvantix-${VERSION}-${ARCH}.msi"

Section "Monitoring service" SecUpsService
    AddSize ${SIZE_UPSSERVICE}
SectionEnd
Section "Shutdown client" SecShutdownClient
    AddSize ${SIZE_SHUTDOWNCLIENT}
SectionEnd
Section "Configurator" SecConfigurator
    AddSize ${SIZE_CONFIGURATOR}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUpsService} "Watches the UPS on its serial port, tells the shutdown clients, switches the UPS off and on, keeps the logs; with the UPS library, the model files and the status page."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecShutdownClient} "Warns the users, mails and shuts this computer down when the monitoring service says so."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecConfigurator} "The settings and the power-off and power-on calendar, in the Start menu."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Appends NAME to the comma-separated $features when SECTION is selected.
!macro AddFeature SECTION NAME
    ${If} ${SectionIsSelected} ${SECTION}
        ${If} $features == ""
            StrCpy $features "${NAME}"
        ${Else}
            StrCpy $features "$features,${NAME}"
        ${EndIf}
    ${EndIf}
!macroend

Function .onInit
    SetShellVarContext all
!if "${ARCH}" == "x64"
    SetRegView 64
!endif
    ReadRegStr $installed HKLM "Software\Quorvel\Corvantix" "PATH"
    ${If} $installed != ""
        StrCpy $INSTDIR $installed
    ${EndIf}
FunctionEnd

; An installed suite is changed where it is: no folder to choose.
Function SkipFolderWhenInstalled
    ${If} $installed != ""
        Abort
    ${EndIf}
FunctionEnd

Section "-Install"
    AddSize ${SIZE_CORE}
    StrCpy $features ""
    !insertmacro AddFeature ${SecUpsService} UpsService
    !insertmacro AddFeature ${SecShutdownClient} ShutdownClient
    !insertmacro AddFeature ${SecConfigurator} Configurator
    ${If} $features == ""
        MessageBox MB_ICONEXCLAMATION "Choose at least one feature to install."
        Abort
    ${EndIf}
    SetDetailsPrint none
    StrCpy $source "$APPDATA\Corvantix\Setup"
    CreateDirectory "$source"
    SetOutPath "$source"
    File "/oname=${PACKAGE}" "${MSI}"
    SetOutPath "$TEMP"
    SetDetailsPrint textonly
    DetailPrint "Installing Corvantix ${VERSION}..."
    SetDetailsPrint none
    ; Silent (/S): msiexec without a window as well.
    StrCpy $1 /qb
    ${If} ${Silent}
        StrCpy $1 /qn
    ${EndIf}
    StrCpy $2 ""
    ${If} $installed == ""
        StrCpy $2 'INSTALLDIR="$INSTDIR"'
    ${EndIf}
    ExecWait '"$SYSDIR\msiexec.exe" /i "$source\${PACKAGE}" ADDLOCAL=$features $2 $1' $0
    ; 3010: installed, a restart completes it.
    ${If} $0 == 0
    ${OrIf} $0 == 3010
        Call RemoveOlderPackages
        SetDetailsPrint textonly
        DetailPrint "Corvantix ${VERSION} is installed."
        Return
    ${EndIf}
    ; Nothing installed: the kept package goes as well.
    ReadRegStr $3 HKLM "Software\Quorvel\Corvantix" "PATH"
    ${If} $3 == ""
        Delete "$source\${PACKAGE}"
        RMDir "$source"
        RMDir "$APPDATA\Corvantix"
    ${EndIf}
    SetErrorLevel $0
    SetDetailsPrint textonly
    DetailPrint "The installation failed (Windows Installer code $0)."
    Abort "The installation failed (Windows Installer code $0)."
SectionEnd

; The packages of other versions in $source: their products were replaced.
Function RemoveOlderPackages
    FindFirst $4 $5 "$source\Corvantix-*-${ARCH}.msi"
    ${DoWhile} $5 != ""
        ${If} $5 != "${PACKAGE}"
            Delete "$source\$5"
        ${EndIf}
        FindNext $4 $5
    ${Loop}
    FindClose $4
FunctionEnd
