#!/bin/sh
# Makes the Windows Installer package build/windows/kverti-VERSION.msi from
# the folder that make windows puts together (build/windows/kverti/), with
# wixl and msibuild of Debian's msitools: every file of the folder installed
# per machine under Program Files\Kverti, the Start menu's shortcuts (the
# program on the demo lesson, the teachers' README), lesson files (.kve)
# opened by MAIN.exe, the program's icon (the ship, drawn by the native
# build) on the shortcut, the lesson files and the list of programs, and an
# upgrade code that stays the same from version to version, so that
# installing a newer package replaces the older one.
# Uninstalling removes what was installed: the files, the shortcuts and their
# folder, the registry entries.
#
# wixl writes the database's strings without a code page, so that letters
# beyond ASCII would be lost: the package is made with ASCII stand-ins, then
# its code page is set to 1251 and msibuild puts the Russian texts (and any
# file name in Cyrillic) in, which Windows Installer then shows as they are.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
folder=$root/build/windows/kverti
out=${KV_MSI_OUT:-$root/build/windows}
version=$(sed -n 's/^#define KVERTI_VERSION "\(.*\)"$/\1/p' "$root/build/generated/kverti_version.h")
# The package test makes a later version of the same package to upgrade to.
version=${KV_MSI_VERSION:-$version}
[ -n "$version" ] || { echo "msi: no version in build/generated/kverti_version.h (run make windows)" >&2; exit 1; }
for f in MAIN.exe kvtool.exe KVERTI.PCD README.txt lessons/demo.kve; do
  [ -e "$folder/$f" ] || { echo "msi: $folder/$f is missing (run make windows)" >&2; exit 1; }
done
# The program's icon, which the native build draws from its ship.
icon=$root/build/icons/kverti.ico
[ -f "$icon" ] || { echo "msi: $icon is missing (run make build)" >&2; exit 1; }
for tool in wixl msibuild; do
  command -v $tool >/dev/null 2>&1 || { echo "msi: $tool is not installed (Debian's wixl and msitools; make msi installs them)" >&2; exit 1; }
done

# The one identity of the product across its versions: never change it.
upgrade_code=5B7E2C1A-3F4D-4C8E-9A61-2D0F7B4E8C35

work=$out/msi
wxs=$work/kverti.wxs
msi=$out/kverti-$version.msi
rm -rf "$work"
mkdir -p "$work"
: >"$work/refs"
: >"$work/updates"

xml_escape() { printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'; }
is_ascii() { printf '%s' "$1" | LC_ALL=C grep -q '^[ -~]*$'; }
# A change to the finished database, run by msibuild once its code page is set.
update() { printf '%s\n' "$1" >>"$work/updates"; }

count=0
folders=0
# One component per file, its key path the file itself, named by a counter;
# a name beyond ASCII gets a short stand-in here and its own name later. The
# folders below the top one, each a Directory (lessons/ is LESSONSDIR, which
# the demo's shortcut names), are walked in turn. The sources are named
# relative to build/windows/, where wixl runs.
stand_in() {  # NAME ID: the name as the database first gets it
  if is_ascii "$1"; then printf '%s' "$1"; return; fi
  extension=$(printf '%s' "${1##*.}" | LC_ALL=C tr -cd 'A-Za-z0-9' | cut -c1-3)
  printf '%s' "$2.${extension:-dat}"
}
components() {  # RELATIVE-FOLDER INDENT
  local relative=$1 indent=$2 path name stored id
  for path in "$folder/$relative"*; do
    [ -f "$path" ] || continue
    count=$((count + 1))
    name=$(basename "$path")
    case $name in *\'*) echo "msi: a file name with ' cannot be packaged: $path" >&2; exit 1 ;; esac
    stored=$(stand_in "$name" "f$count")
    [ "$stored" = "$name" ] || update "UPDATE File SET FileName='$stored|$name' WHERE File='f$count'"
    printf '%s<Component Id="c%d" Guid="*" Win64="yes">\n' "$indent" "$count"
    printf '%s  <File Id="f%d" Name="%s" Source="kverti/%s" KeyPath="yes"/>\n' "$indent" "$count" \
      "$(xml_escape "$stored")" "$(xml_escape "$relative$name")"
    printf '%s</Component>\n' "$indent"
    printf '      <ComponentRef Id="c%d"/>\n' "$count" >>"$work/refs"
  done
  for path in "$folder/$relative"*; do
    [ -d "$path" ] || continue
    name=$(basename "$path")
    case $name in *\'*) echo "msi: a folder name with ' cannot be packaged: $path" >&2; exit 1 ;; esac
    folders=$((folders + 1))
    id=d$folders
    [ "$relative$name" = lessons ] && id=LESSONSDIR
    stored=$(stand_in "$name" "d$folders")
    [ "$stored" = "$name" ] || update "UPDATE Directory SET DefaultDir='$stored|$name' WHERE Directory='$id'"
    printf '%s<Directory Id="%s" Name="%s">\n' "$indent" "$id" "$(xml_escape "$stored")"
    components "$relative$name/" "$indent  "
    printf '%s</Directory>\n' "$indent"
  done
}
components "" "          " >"$work/files"

cat >"$wxs" <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Kvertis" Language="1049" Version="$version" Manufacturer="Kvertis"
           UpgradeCode="$upgrade_code">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="Kvertis $version, the learning environment" Comments="Kvertis $version"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of Kvertis is installed."/>
    <Media Id="1" Cabinet="kverti.cab" EmbedCab="yes"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPPRODUCTICON" Value="kverti.ico"/>
    <Icon Id="kverti.ico" SourceFile="../icons/kverti.ico"/>

    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Kverti">
$(cat "$work/files")
          <Component Id="icon" Guid="*" Win64="yes">
            <File Id="icon" Name="kverti.ico" Source="../icons/kverti.ico" KeyPath="yes"/>
          </Component>
          <Component Id="association" Guid="*" Win64="yes">
            <RegistryValue Id="kve" Root="HKLM" Key="Software\\Classes\\.kve" Type="string" Value="Kverti.Lesson"
                           KeyPath="yes"/>
            <RegistryValue Id="lesson" Root="HKLM" Key="Software\\Classes\\Kverti.Lesson" Type="string"
                           Value="Kvertis lesson"/>
            <RegistryValue Id="lessonicon" Root="HKLM" Key="Software\\Classes\\Kverti.Lesson\\DefaultIcon"
                           Type="string" Value="[INSTALLDIR]kverti.ico"/>
            <RegistryValue Id="open" Root="HKLM" Key="Software\\Classes\\Kverti.Lesson\\shell\\open\\command"
                           Type="string" Value="&quot;[INSTALLDIR]MAIN.exe&quot; &quot;%1&quot;"/>
          </Component>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Directory Id="MENUDIR" Name="Kvertis">
          <Component Id="shortcuts" Guid="*" Win64="yes">
            <Shortcut Id="demo" Name="Kvertis demo" Target="[INSTALLDIR]MAIN.exe"
                      Arguments="&quot;[LESSONSDIR]demo.kve&quot;" WorkingDirectory="PersonalFolder"
                      Description="The demo lesson" Icon="kverti.ico"/>
            <Shortcut Id="readme" Name="Kvertis README" Target="[INSTALLDIR]README.txt"
                      Description="For teachers"/>
            <RemoveFolder Id="MENUDIR" On="uninstall"/>
            <RegistryValue Root="HKLM" Key="Software\\Kverti" Name="StartMenu" Type="integer" Value="1" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
      <Directory Id="PersonalFolder"/>
    </Directory>

    <Feature Id="Complete" Level="1">
$(cat "$work/refs")
      <ComponentRef Id="icon"/>
      <ComponentRef Id="association"/>
      <ComponentRef Id="shortcuts"/>
    </Feature>
  </Product>
</Wix>
WXS

# The texts a user sees, in Russian.
update "UPDATE Property SET Value='Квертис' WHERE Property='ProductName'"
update "UPDATE Property SET Value='Квертис' WHERE Property='Manufacturer'"
update "UPDATE Directory SET DefaultDir='Квертис' WHERE Directory='MENUDIR'"
update "UPDATE Shortcut SET Name='Квертис — демонстрационный урок', Description='Демонстрационный урок в окне программы' WHERE Shortcut='demo'"
update "UPDATE Shortcut SET Name='Квертис — для учителя', Description='Как запускать уроки, писать свои и читать протоколы' WHERE Shortcut='readme'"
update "UPDATE Registry SET Value='Урок Квертиса' WHERE Registry='lesson'"

rm -f "$msi"
(cd "$root/build/windows" && wixl -a x64 -o "$msi" "$wxs")
printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
msibuild "$msi" -i "$work/_ForceCodepage.idt"
while IFS= read -r query; do
  msibuild "$msi" -q "$query" || { echo "msi: msibuild could not run: $query" >&2; exit 1; }
done <"$work/updates"
echo "Windows Installer package: $msi"
