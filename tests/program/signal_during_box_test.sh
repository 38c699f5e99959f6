#!/usr/bin/env bash
# A signal that ends the program while a modal box is open: the box closes as if cancelled,
# the program ends with status 0 (neither crashing nor lingering unseen) and the keyword
# list, edited before the box opened, is in its file.
#   tests/program/signal_during_box_test.sh BUILD_DIR
BUILD_DIR=$1
source "$(dirname "$0")/session.sh"
start_display

# name | what opens the box | the box's title | signal
cases=(
  "exit question|tool 8|确认|TERM"
  "start-line prompt (or the not-connected notice)|tool 0|搜索参数设置|信息|TERM"
  "start-up error box|bad settings|『岚雀电邮搜索』 V2\\.2|TERM"
  "about box|tool 7|关于本软件|TERM"
  "save dialog|tool 2|搜索结果保存为|TERM"
  "merge's file dialog|tool 5|选择待合并的数据文件|TERM"
  "builder's save dialog over the builder|builder save|生成搜索关键词列表文件|TERM"
  "no box, SIGHUP|none||HUP"
  "no box, SIGINT|none||INT"
)

n=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  rest=${entry#*|}
  opener=${rest%%|*}
  rest=${rest#*|}
  signal=${rest##*|}
  title=${rest%|*}
  n=$((n + 1))
  dir=$(portable_copy "case$n")
  edited=""
  [ "$opener" = "bad settings" ] && printf 'x\r\n\r\nqcno\r\n8\r\n' >"$dir/veldranescan.ini"
  start_program "$dir"
  if [ "$opener" != "bad settings" ]; then
    wait_window "$main_title" || fail "$name: no main window; $(cat "$dir/log")"
    main=$window
    # An edited list: the box must not cost it.
    edited="zz-edited-$n"
    xdotool mousemove --window "$main" 100 300 click 1 key ctrl+End Return type "$edited"
  fi
  case $opener in
    tool*) press_tool "$main" "${opener#tool }" ;;
    "builder save")
      press_tool "$main" 4
      wait_window "创建关键词列表文件" || fail "$name: no builder"
      xdotool mousemove --window "$window" 232 216 click 1
      ;;
  esac
  if [ -n "$title" ]; then
    wait_window "$title" || fail "$name: the box \"$title\" did not open; $(cat "$dir/log")"
  fi
  kill -s "$signal" "$program_pid"
  wait_exit "$program_pid" 30 || fail "$name: still running 30 s after SIG$signal"
  [ "$status" -eq 0 ] || fail "$name: exit status $status; $(cat "$dir/log")"
  grep -E "corrupted|Segmentation|Aborted|double free" "$dir/log" && fail "$name: $(cat "$dir/log")"
  [ -f "$dir/veldranebody.ini" ] || fail "$name: no keyword file"
  if [ -n "$edited" ]; then
    grep -q "$edited" "$dir/veldranebody.ini" || fail "$name: the edited line is not in the keyword file"
  fi
  echo "ok: $name"
done
