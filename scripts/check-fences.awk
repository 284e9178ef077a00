# The fence rule of scripts/check-format.sh (its header says what and why): names each line
# between "// clang-format off" and "// clang-format on" that is a statement or part of a
# function body, and each fence that does not close. Comments, string and character literals
# and preprocessor lines are read as nothing; every brace is classed by the code before it:
#
#   body  after ")" (and const, noexcept, override, final, mutable, &, &&, "-> type"), after
#         else/do/try, after a label's ":", after a lambda's "[...]", or a block inside a body
#   data  after "=", ",", "(", "[", "return", an array's "[n]", a name (brace initialisation),
#         or any brace inside data; class, struct, union, enum, namespace and extern blocks are
#         declarations, read as data
#
# A fenced line is a statement when it holds code inside a body brace, starts with if, for,
# while, do, switch, return, break, continue, case or goto, or holds a body brace whose match
# is on another line.
#
# Output: "file:line: reason: text" for each such line and "file:line: unbalanced fence: ..."
# for a fence that does not close or close that does not open; the exit status is 1 when there
# is one.

function start_file() {
	inblock = 0; inraw = 0; rawend = ""; inpp = 0
	fence = 0; fenceline = 0
	depth = 0; head = ""
	split( "", flag ); split( "", text ); split( "", fenced )
}

function trim( s ) {
	sub( /^[ \t]+/, "", s ); sub( /[ \t]+$/, "", s )
	return s
}

function mark( line, reason ) {
	if ( !( line in flag ) ) {
		flag[line] = reason
	}
}

# the class of a "{" from the code since the last ";", "{" or "}"
function classify( h, top ) {
	h = trim( h )
	while ( match( h, /^(public|private|protected)[ \t]*:/ ) && substr( h, RLENGTH + 1, 1 ) != ":" ) {
		h = trim( substr( h, RLENGTH + 1 ) )
	}
	if ( h == "" ) {
		return top == "D" ? "D" : "B"
	}
	if ( h ~ /(^|[^A-Za-z0-9_])(else|do|try)$/ ) {
		return "B"
	}
	if ( h ~ /(=|,|\(|\[|\?|(^|[^A-Za-z0-9_])return)$/ ) {
		return "D"
	}
	if ( h ~ /:$/ && h !~ /::$/ ) {
		return "B"
	}
	q = h
	while ( sub( /[ \t]*(const|volatile|override|final|noexcept|mutable|constexpr|&&|&)$/, "", q ) ) {
	}
	if ( q ~ /\)$/ ) {
		return "B"
	}
	if ( h ~ /\)[ \t]*([A-Za-z&]+[ \t]*)*->[^;{}]*$/ ) {
		return "B"
	}
	if ( h ~ /\]$/ ) {
		return h ~ /[A-Za-z0-9_\])][ \t]*\[[^]]*\]$/ ? "D" : "B"
	}
	return "D"
}

# code outside literals and comments, as it is read piece by piece along a line
function code( s ) {
	if ( s ~ /[^ \t]/ ) {
		head = head s
		if ( depth > 0 && type[depth] == "B" ) {
			incode = 1
		}
		hascode = 1
	}
}

function open_brace() {
	t = classify( head, depth > 0 ? type[depth] : "" )
	depth++
	type[depth] = t
	openline[depth] = FNR
	head = ""
	hascode = 1
}

function close_brace() {
	if ( depth > 0 ) {
		if ( type[depth] == "B" && openline[depth] != FNR ) {
			if ( openline[depth] in fenced ) {
				mark( openline[depth], "function body in a fence" )
			} else if ( fence ) {
				mark( FNR, "function body in a fence" )
			}
		}
		depth--
	}
	head = ""
	hascode = 1
}

# one line of source, read past comments and literals
function scan( line, rest, c, i, j, k, prev, run, d ) {
	rest = line
	while ( rest != "" ) {
		if ( inblock ) {
			i = index( rest, "*/" )
			if ( i == 0 ) {
				return
			}
			inblock = 0
			rest = substr( rest, i + 2 )
			continue
		}
		if ( inraw ) {
			i = index( rest, rawend )
			if ( i == 0 ) {
				return
			}
			inraw = 0
			code( "\"\"" )
			rest = substr( rest, i + length( rawend ) )
			continue
		}
		if ( !match( rest, /[{};"'\/]/ ) ) {
			code( rest )
			return
		}
		i = RSTART
		c = substr( rest, i, 1 )
		code( substr( rest, 1, i - 1 ) )
		prev = substr( rest, 1, i - 1 )
		rest = substr( rest, i + 1 )
		if ( c == "{" ) {
			open_brace()
		} else if ( c == "}" ) {
			close_brace()
		} else if ( c == ";" ) {
			if ( depth > 0 && type[depth] == "B" ) {
				incode = 1
			}
			head = ""
			hascode = 1
		} else if ( c == "/" ) {
			if ( substr( rest, 1, 1 ) == "/" ) {
				if ( rest ~ /^\/ clang-format (off|on)[ \t]*$/ ) {
					fence_event( rest ~ /off/ )
				}
				return
			} else if ( substr( rest, 1, 1 ) == "*" ) {
				inblock = 1
				rest = substr( rest, 2 )
				j = index( rest, "*/" )
				if ( j > 0 && substr( rest, 1, j - 1 ) ~ /^ clang-format (off|on) $/ ) {
					fence_event( substr( rest, 1, j - 1 ) ~ /off/ )
				}
			} else {
				code( "/" )
			}
		} else if ( c == "\"" ) {
			if ( prev ~ /(^|[^A-Za-z0-9_])(u8|u|U|L)?R$/ ) {
				k = index( rest, "(" )
				d = substr( rest, 1, k - 1 )
				rawend = ")" d "\""
				inraw = 1
				rest = substr( rest, k + 1 )
				continue
			}
			# an ordinary string: up to the first quote that no backslash escapes
			if ( match( rest, /^([^"\\]|\\.)*"/ ) ) {
				rest = substr( rest, RLENGTH + 1 )
			} else {
				rest = ""
			}
			code( "\"\"" )
		} else if ( c == "'" ) {
			# a digit separator (1'000) or a character literal
			run = prev
			sub( /^.*[^A-Za-z0-9_.']/, "", run )
			if ( run ~ /^[0-9]/ ) {
				code( "0" )
			} else if ( match( rest, /^([^'\\]|\\.)*'/ ) ) {
				rest = substr( rest, RLENGTH + 1 )
				code( "''" )
			} else {
				rest = ""
			}
		}
	}
}

function fence_event( off ) {
	if ( off ) {
		if ( fence ) {
			unbalanced[++nunbalanced] = FILENAME ":" FNR ": unbalanced fence: \"clang-format off\" again before \"clang-format on\" closed the one at line " fenceline
		}
		fence = 1
		fenceline = FNR
	} else if ( !fence ) {
		unbalanced[++nunbalanced] = FILENAME ":" FNR ": unbalanced fence: \"clang-format on\" without \"clang-format off\" before it"
	} else {
		fence = 0
	}
	fencechange = 1
}

function end_file( l ) {
	if ( FILENAME == "" ) {
		return
	}
	if ( fence ) {
		unbalanced[++nunbalanced] = lastfile ":" fenceline ": unbalanced fence: \"clang-format off\" without \"clang-format on\" after it"
	}
	for ( l = 1; l <= lastline; l++ ) {
		if ( l in flag ) {
			print lastfile ":" l ": " flag[l] ": " trim( text[l] )
			found++
		}
	}
}

FNR == 1 {
	if ( NR > 1 ) {
		end_file()
	}
	start_file()
	lastfile = FILENAME
}

{
	lastline = FNR
	incode = 0; hascode = 0; fencechange = 0
	wasfenced = fence
	if ( inpp ) {
		inpp = $0 ~ /\\$/
	} else if ( !inblock && !inraw && $0 ~ /^[ \t]*#/ ) {
		inpp = $0 ~ /\\$/
	} else {
		linebefore = inblock || inraw
		if ( head ~ /[^ \t]/ ) {
			head = head " "
		}
		scan( $0 )
	}
	# a line is inside the fence when the fence was open before it and is still open after it
	if ( wasfenced && fence && !fencechange ) {
		fenced[FNR] = 1
		text[FNR] = $0
		if ( incode ) {
			mark( FNR, "statement in a fence" )
		} else if ( hascode && $0 ~ /^[ \t]*(if|for|while|do|switch|return|break|continue|case|goto)([^A-Za-z0-9_]|$)/ && !linebefore ) {
			mark( FNR, "statement in a fence" )
		}
	}
}

END {
	end_file()
	for ( i = 1; i <= nunbalanced; i++ ) {
		print unbalanced[i]
	}
	exit ( found || nunbalanced ) ? 1 : 0
}
