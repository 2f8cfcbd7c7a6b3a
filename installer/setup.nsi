; Interactive front end of the Windows Installer package: a components page
; on which the user picks the features, then msiexec installs the package
; with them (ADDLOCAL). The package itself holds no dialogs (wixl makes
; none), so this is where an interactive installation chooses.
; Built by scripts/package: makensis -DVERSION=.. -DARCH=.. -DMSI=.. -DOUTFILE=..
!if "${ARCH}" == "x64"
Target amd64-unicode
!else
Unicode true
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin
Name "Corvantix ${VERSION}"
Caption "Corvantix ${VERSION} (${ARCH})"
OutFile "${OUTFILE}"
ShowInstDetails show
ComponentText "Choose the features of Corvantix to install on this computer."

Page components
Page instfiles

Section "Monitoring service" SecUpsService
SectionEnd
Section "Shutdown client" SecShutdownClient
SectionEnd
Section "Configurator" SecConfigurator
SectionEnd

Var features

; Appends NAME to the comma-separated $features when SECTION is selected.
!macro AddFeature SECTION NAME
    SectionGetFlags ${SECTION} $0
    IntOp $0 $0 & ${SF_SELECTED}
    StrCmp $0 0 +5
    StrCmp $features "" 0 +3
    StrCpy $features "${NAME}"
    Goto +2
    StrCpy $features "$features,${NAME}"
!macroend

!include "Sections.nsh"

Section "-Install"
    StrCpy $features ""
    !insertmacro AddFeature ${SecUpsService} UpsService
    !insertmacro AddFeature ${SecShutdownClient} ShutdownClient
    !insertmacro AddFeature ${SecConfigurator} Configurator
    StrCmp $features "" 0 +3
    MessageBox MB_ICONEXCLAMATION "Choose at least one feature to install."
    Abort
    InitPluginsDir
    File "/oname=$PLUGINSDIR\Corvantix.msi" "${MSI}"
    DetailPrint "msiexec /i Corvantix.msi ADDLOCAL=$features"
    ; Silent (/S): every feature, msiexec without a window as well.
    StrCpy $1 /qb
    IfSilent 0 +2
    StrCpy $1 /qn
    ExecWait '"$SYSDIR\msiexec.exe" /i "$PLUGINSDIR\Corvantix.msi" ADDLOCAL=$features $1' $0
    ; 3010: installed, a restart completes it.
    StrCmp $0 0 done
    StrCmp $0 3010 done
    DetailPrint "msiexec ended with code $0"
    SetErrorLevel $0
    Abort "The installation failed (Windows Installer code $0)."
done:
SectionEnd
