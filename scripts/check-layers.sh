#!/usr/bin/env bash
# check-layers.sh SOURCE_DIR
# Each folder of src/ includes only folders below it: common, config, ui, launch, dock,
# then group and dialogs (side by side), then app; the updater uses common and ui only.
set -u
src=${1:?source folder}/src
declare -A allowed=(
    [common]="common"
    [config]="common config"
    [ui]="common ui"
    [launch]="common config launch"
    [dock]="common config ui launch dock"
    [group]="common config ui launch dock group"
    [dialogs]="common config ui launch dock dialogs"
    [app]="common config ui launch dock group dialogs app"
    [updater]="common ui updater"
)
status=0
for folder in "${!allowed[@]}"; do
    [ -d "$src/$folder" ] || continue
    while IFS= read -r line; do
        file=${line%%:*}
        used=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$line")
        case " ${allowed[$folder]} " in
            *" $used "*) ;;
            *) echo "$file: $folder may not include $used/"; status=1 ;;
        esac
    done < <(grep -rHE '^#include "[a-z_]+/' "$src/$folder" | grep -vE '"(generated|nlohmann)/')
done
[ $status -eq 0 ] && echo "every folder includes only the layers below it"
exit $status
