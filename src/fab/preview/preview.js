(function () {
  'use strict';
  var svg = document.getElementById('board');
  var base = svg.viewBox.baseVal;
  var fit = { x: base.x, y: base.y, w: base.width, h: base.height };
  var view = { x: fit.x, y: fit.y, w: fit.w, h: fit.h };
  function show() {
    svg.setAttribute('viewBox', view.x + ' ' + view.y + ' ' + view.w + ' ' + view.h);
  }
  // Zooms by f (below 1 closer), keeping the board point at (cx, cy) in place.
  function zoom(f, cx, cy) {
    var m = svg.getScreenCTM();
    if (!m) return;
    var w = view.w * f;
    if (w < fit.w / 2000 || w > fit.w * 20) return;
    var p = new DOMPoint(cx, cy).matrixTransform(m.inverse());
    view.x = p.x - (p.x - view.x) * f;
    view.y = p.y - (p.y - view.y) * f;
    view.w = w;
    view.h = view.h * f;
    show();
  }
  function zoomAtCentre(f) {
    var r = svg.getBoundingClientRect();
    zoom(f, r.left + r.width / 2, r.top + r.height / 2);
  }
  svg.addEventListener('wheel', function (e) {
    e.preventDefault();
    zoom(e.deltaY > 0 ? 1.25 : 0.8, e.clientX, e.clientY);
  }, { passive: false });
  document.getElementById('zoom-in').addEventListener('click', function () { zoomAtCentre(0.8); });
  document.getElementById('zoom-out').addEventListener('click', function () { zoomAtCentre(1.25); });
  document.getElementById('zoom-fit').addEventListener('click', function () {
    view = { x: fit.x, y: fit.y, w: fit.w, h: fit.h };
    show();
  });

  var drag = null;
  svg.addEventListener('pointerdown', function (e) {
    drag = { x: e.clientX, y: e.clientY };
    svg.setPointerCapture(e.pointerId);
    svg.classList.add('dragging');
  });
  svg.addEventListener('pointermove', function (e) {
    if (!drag) return;
    var m = svg.getScreenCTM();
    if (!m) return;
    view.x -= (e.clientX - drag.x) / m.a;
    view.y -= (e.clientY - drag.y) / m.d;
    drag = { x: e.clientX, y: e.clientY };
    show();
  });
  function endDrag() {
    drag = null;
    svg.classList.remove('dragging');
  }
  svg.addEventListener('pointerup', endDrag);
  svg.addEventListener('pointercancel', endDrag);

  function setLayer(box) {
    document.getElementById(box.getAttribute('data-layer')).style.display = box.checked ? '' : 'none';
  }
  var boxes = document.querySelectorAll('#layers input[data-layer]');
  Array.prototype.forEach.call(boxes, function (box) {
    box.addEventListener('change', function () { setLayer(box); });
  });

  // A problem's entry marks its place while hovered or focused; a click
  // keeps the mark and brings the place to the middle of the view.
  var picked = null;
  function mark(li, on) {
    var g = document.getElementById('problem-' + li.getAttribute('data-problem'));
    if (g) g.classList.toggle('active', on);
    li.classList.toggle('active', on);
  }
  var entries = document.querySelectorAll('#problem-list li[data-problem]');
  Array.prototype.forEach.call(entries, function (li) {
    li.addEventListener('mouseenter', function () { mark(li, true); });
    li.addEventListener('mouseleave', function () { if (picked !== li) mark(li, false); });
    li.addEventListener('focus', function () { mark(li, true); });
    li.addEventListener('blur', function () { if (picked !== li) mark(li, false); });
    li.addEventListener('click', function () {
      if (picked && picked !== li) mark(picked, false);
      picked = picked === li ? null : li;
      mark(li, picked === li);
      if (!picked) return;
      var box = document.querySelector('#layers input[data-layer="problems"]');
      if (box && !box.checked) { box.checked = true; setLayer(box); }
      var b = document.getElementById('problem-' + li.getAttribute('data-problem')).getBBox();
      view.x = b.x + b.width / 2 - view.w / 2;
      view.y = b.y + b.height / 2 - view.h / 2;
      show();
    });
    li.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); li.click(); }
    });
  });
})();
